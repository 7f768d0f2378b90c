#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads a whole file whose path came from outside. Only regular files are read: a path that names a
// device, a pipe, a socket or a folder is refused before it is opened for reading, so reading it
// can neither block nor trigger a device. Files larger than the cap are refused.
class RegularFileReader {
  public:
    static constexpr std::uint64_t diskImageCap = 512ull * 1024 * 1024;
    static constexpr std::uint64_t textCap = 16ull * 1024 * 1024;

    // The file's bytes; throws FileError when the file cannot be read or is larger than maxBytes.
    static std::vector<std::uint8_t> readAll(const std::string& path, std::uint64_t maxBytes);
};
