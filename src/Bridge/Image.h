#pragma once

#include "Bridge/Node.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace yarrow {

// One validated volume file. Built only by inspection; edits work on copies of `bytes`.
struct Image {
    std::vector<uint8_t> bytes; // the whole volume file
    bool decb = false;
    uint64_t capacity = 0;             // bytes
    uint64_t free = 0;                 // bytes
    uint64_t allocationUnit = 0;       // bytes
    std::map<std::string, Node> nodes; // keyed by the lower-cased path, ordered byte-wise

    // The node whose lower-cased path equals the lower-cased `path`; none fails with
    // "The selected image entry no longer exists."
    const Node& find(const std::string& path) const;
};

} // namespace yarrow
