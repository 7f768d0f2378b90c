#pragma once

#include "Bridge/Node.h"
#include "Bridge/VolumeBytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace yarrow {

// One validated volume file. Built by inspection; edits work on copies of `bytes`. A validation
// result kept for later reads (ValidationCache.h) holds no `bytes`.
struct Image {
    VolumeBytes bytes;     // the whole volume file
    uint64_t fileSize = 0; // the volume file's size, also when `bytes` were released
    bool decb = false;
    uint64_t capacity = 0;             // bytes
    uint64_t free = 0;                 // bytes
    uint64_t allocationUnit = 0;       // bytes
    std::map<std::string, Node> nodes; // keyed by the lower-cased path, ordered byte-wise

    // The node whose lower-cased path equals the lower-cased `path`; none fails with
    // "The selected image entry no longer exists."
    const Node& find(const std::string& path) const;

    // The content of a node: what validation kept (directories, Disk BASIC files) or, for an
    // OS-9 file, its `size` bytes gathered from its sectors in `bytes`.
    std::vector<uint8_t> content(const Node& node) const;
};

} // namespace yarrow
