/*
 * Planning and writing are two separate passes. movedOS9Files checks the whole selection against
 * the validated image and copies each directory record, so a bad selection fails before any byte
 * changes. applyMoves then works on its own copy of the volume: it writes every record into the
 * destination, clears the sources only afterwards, and compares the moved files' sectors with the
 * untouched image before handing the copy back.
 */
#include "Bridge/FileMoves.h"

#include "Bridge/BackendFailure.h"
#include "Bridge/DirectClusterEditing.h"
#include "Bridge/EntryNames.h"
#include "Bridge/VolumeBytes.h"

#include <QMetaType>

#include <algorithm>
#include <set>

namespace yarrow {

namespace {

constexpr uint64_t kEntryBytes = 32;

// There is no bounds check here: both spans must hold the whole sector.
bool sameBytes(std::span<const uint8_t> a, std::span<const uint8_t> b, uint64_t sector) {
    const auto from = ptrdiff_t(sector * kSector);
    return std::equal(a.begin() + from, a.begin() + from + ptrdiff_t(kSector), b.begin() + from);
}

} // namespace

std::vector<Move> movedOS9Files(const Image& image, const QVariantList& paths, const Node& destination) {
    const std::string destinationPath = lower(destination.path);
    std::set<std::string> seenPaths;
    std::set<std::string> seenNames;
    std::vector<Move> moves;
    for (const QVariant& element : paths) {
        if (element.typeId() != QMetaType::QString)
            fail("Select valid image paths to move.");
        const Node& node = image.find(imagePath(element.toString(), false, false));
        if (node.directory)
            fail("Move regular files only. Folders are destinations and cannot be moved.");
        if (!seenPaths.insert(lower(node.path)).second)
            fail("A file was selected more than once. Refresh the selection.");
        if (lower(node.parentPath) == destinationPath)
            fail("The selected file is already in that folder. Choose a different destination.");
        // The image is not updated while planning, so it cannot reveal two selected files that
        // share a name; seenNames does. Both tests ignore letter case: "Readme" collides with
        // "README".
        if (!seenNames.insert(lower(node.name)).second ||
            image.nodes.count(lower(joinPath(destination.path, node.name))) != 0)
            fail("A destination name already exists or repeats within the selection. No files were moved; "
                 "choose another folder.");

        Move move;
        move.node = node;
        move.recordOffset = findDirectoryEntry(image, image.find(node.parentPath), node);
        std::copy_n(image.bytes.begin() + ptrdiff_t(move.recordOffset), kEntryBytes, move.record.begin());
        moves.push_back(std::move(move));
    }
    return moves;
}

VolumeBytes applyMoves(const Image& image, const Node& destination, const std::vector<Move>& moves) {
    VolumeBytes bytes = image.bytes; // a copy: the checks below compare it with the volume as it was
    Node target = destination;
    for (const Move& move : moves) {
        // The end of the directory stands for "no free slot"; a record starting with a zero byte
        // is free.
        uint64_t slot = target.bytes.size();
        for (uint64_t position = 0; position + kEntryBytes <= target.bytes.size(); position += kEntryBytes) {
            if (target.bytes[position] == 0) {
                slot = position;
                break;
            }
        }
        if (slot == target.bytes.size()) {
            // A full directory of 64 bytes in one 256-byte sector only needs its size raised to
            // 96; one of 256 bytes needs 288, more than the sector holds, so it grows first.
            if (target.sectors.size() * kSector < slot + kEntryBytes)
                growDirectory(bytes, target);
            target.bytes.resize(slot + kEntryBytes, 0);
            target.size = target.bytes.size();
            putBigEndian(bytes, target.descriptorSector * kSector + 9, 4, target.size);
        }
        const uint64_t offset = directoryOffset(target, slot);
        std::copy(move.record.begin(), move.record.end(), bytes.write(offset, kEntryBytes).begin());
        // The next move searches target.bytes, so without this copy it would pick the same slot
        // and overwrite this record.
        std::copy(move.record.begin(), move.record.end(), target.bytes.begin() + ptrdiff_t(slot));
    }
    // Sources keep their size: their records become free slots.
    for (const Move& move : moves)
        std::ranges::fill(bytes.write(move.recordOffset, kEntryBytes), 0);

    for (const Move& move : moves) {
        if (!sameBytes(bytes, image.bytes, move.node.descriptorSector))
            fail("A move changed a file descriptor; no changes were kept.");
        for (uint64_t sector : move.node.sectors)
            if (!sameBytes(bytes, image.bytes, sector))
                fail("A move changed file data; no changes were kept.");
    }
    return bytes;
}

} // namespace yarrow
