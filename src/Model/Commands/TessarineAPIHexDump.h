#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace TessarineAPI {

// Rows of 16 bytes: a six-digit (at least) hexadecimal address, the bytes in hexadecimal padded
// to 47 characters, and the printable bytes as characters ("." for the rest). Each row ends with
// CR LF; empty input gives CR LF alone.
std::string hexDump(std::span<const std::uint8_t> bytes, std::int64_t baseAddress);

} // namespace TessarineAPI
