#pragma once

#include <cstdint>
#include <string>

namespace common {

enum class HexCase { upper, lower };

// A number in hexadecimal digits, without prefix or padding: 255 is "FF" (or "ff").
std::string hex(std::uint64_t value, HexCase letters = HexCase::upper);

// A number in decimal digits, with a minus sign when negative.
std::string decimal(std::int64_t value);

} // namespace common
