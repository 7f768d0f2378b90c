#pragma once

#include "Bridge/Image.h"

#include <QVariantList>

#include <array>
#include <cstdint>
#include <vector>

// Moving regular files between directories of an OS-9 volume: each file's 32-byte directory
// record goes to the destination directory; descriptors and file data stay where they are.

namespace yarrow {

// One planned move: the file, where its record lies in the volume, and the record's bytes.
struct Move {
    Node node;
    uint64_t recordOffset = 0;
    std::array<uint8_t, 32> record{};
};

// Checks the selection (texts naming distinct regular files outside the destination, whose
// names neither repeat nor exist there) and plans one move per file, in selection order.
std::vector<Move> movedOS9Files(const Image& image, const QVariantList& paths, const Node& destination);

// The volume bytes with every record copied into a free slot of the destination (which grows
// by a record, and by a cluster when its allocation is used up, where none is free) and then
// cleared at its source. Verified before it is returned: no moved file's descriptor or data
// sector changed.
VolumeBytes applyMoves(const Image& image, const Node& destination, const std::vector<Move>& moves);

} // namespace yarrow
