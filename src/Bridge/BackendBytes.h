#pragma once

#include <QString>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// Reading numbers and texts out of volume bytes.

namespace yarrow {

// The unsigned big-endian number of `width` bytes (1 to 4) at `offset`. A field that runs
// past the end fails with "The disk image contains a truncated structure."
uint64_t be(std::span<const uint8_t> bytes, uint64_t offset, unsigned width);

// A byte string as user-visible text: decoded as UTF-8; bytes that are not valid UTF-8 (a
// bad sequence, an overlong form, a surrogate or a code point above U+10FFFF) give the empty text.
QString text(std::string_view bytes);

} // namespace yarrow
