#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace yarrow {

// One file or directory of a validated volume, with its whole content as validation read it.
struct Node {
    std::string path;       // components joined by "/"; empty for the root
    std::string parentPath; // empty for entries of the root and for the root itself
    std::string name;       // last component (Disk BASIC: the whole path)
    bool directory = false;
    uint64_t size = 0;
    uint64_t descriptorSector = 0;  // OS-9: LSN of the file descriptor; Disk BASIC: 0
    uint32_t fileType = 0;          // Disk BASIC file type 0 to 3
    uint32_t ascii = 0;             // Disk BASIC ASCII flag byte, 0 or 255
    uint32_t attributes = 0;        // OS-9 attribute byte
    uint32_t owner = 0;             // OS-9 owner user (descriptor byte 2)
    uint32_t group = 0;             // OS-9 owner group (descriptor byte 1)
    std::optional<double> modified; // seconds since 1970, or none
    std::vector<uint8_t> bytes;     // exactly `size` bytes
    std::vector<uint64_t> sectors;  // OS-9: the LSNs holding the file, in file order
};

} // namespace yarrow
