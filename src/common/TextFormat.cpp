/*
 * Turns integers into text with standard library formatting.
 */
#include "common/TextFormat.h"

#include <cstdio>

namespace common {

std::string hex(std::uint64_t value, HexCase letters) {
    // 64 bits need at most 16 digits plus the terminator, so nothing is cut.
    char text[24];
    std::snprintf(text, sizeof text, letters == HexCase::upper ? "%llX" : "%llx",
                  static_cast<unsigned long long>(value));
    return text;
}

std::string decimal(std::int64_t value) {
    return std::to_string(value);
}

} // namespace common
