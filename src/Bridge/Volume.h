#pragma once

#include <cstdint>
#include <string>

namespace yarrow {

// One volume found in a working image: the OS-9 volume at its start or one Disk BASIC disk.
struct Volume {
    std::string id;     // "os9:0:<length>" or "decb:<offset>:161280"
    std::string format; // "os9" or "decb"
    std::string name;   // shown to the user
    uint64_t offset = 0;
    uint64_t byteCount = 0;
    uint64_t index = 0; // 0 for the OS-9 volume; the slice number of a Disk BASIC disk
};

} // namespace yarrow
