#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace TessarineAPI {

// A decimal integer: an optional "+" or "-" and one or more digits, nothing else, within the
// signed 64-bit range. No hexadecimal, no blanks.
std::optional<std::int64_t> parseDecimalInteger(std::string_view word);

// A drive number from 0 to 255, optionally written with a leading "X" or "x" ("X1", "x01").
std::optional<int> parseDriveNumber(std::string_view word);

} // namespace TessarineAPI
