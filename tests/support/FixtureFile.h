#pragma once

// Files of the shared fixtures folder (TESSARINE_FIXTURES, set for every test target). A fixture that is
// missing or empty ends the test that asked for it with an exception naming the file, which the test
// reports as its failure, rather than letting the test read past an empty buffer.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fixtureFile {

// The fixture's full path; throws when there is no such file.
inline std::string path(const std::string& relative) {
    const std::string full = std::string(TESSARINE_FIXTURES) + "/" + relative;
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(full, ignored)) {
        throw std::runtime_error("missing fixture file: " + full);
    }
    return full;
}

// The fixture's bytes; throws when there is no such file or it is empty.
inline std::vector<std::uint8_t> bytes(const std::string& relative) {
    const std::string full = path(relative);
    std::ifstream in(full, std::ios::binary);
    std::vector<std::uint8_t> read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (read.empty()) {
        throw std::runtime_error("empty or unreadable fixture file: " + full);
    }
    return read;
}

} // namespace fixtureFile
