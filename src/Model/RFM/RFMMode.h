#pragma once

#include <cstdint>

// Masks over the guest's OS-9 access-mode byte, as the remote file manager tests them.
namespace RFMMode {
constexpr std::int64_t directory = 0x80;     // the path is a directory
constexpr std::int64_t execDirectory = 0x24; // relative names start at the execution directory
constexpr std::int64_t write = 0x0A;         // the file is wanted for writing (0x02 and 0x08)
constexpr std::int64_t dataDirectory = 0x1B; // change-directory sets the data directory

constexpr bool has(std::int64_t mode, std::int64_t mask) {
    return (mode & mask) != 0;
}
} // namespace RFMMode
