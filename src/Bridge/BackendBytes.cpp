/*
 * Turns volume bytes into numbers and display text, checking first that a number lies wholly
 * inside its span and that text passes a strict UTF-8 scan.
 */
#include "Bridge/BackendBytes.h"

#include "Bridge/BackendFailure.h"

namespace yarrow {

namespace {

bool isValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // The test against n comes first, so a sequence cut off by the end of the input is refused
    // without reading past it.
    auto continuation = [&](size_t k, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return k < n && at(k) >= low && at(k) <= high;
    };
    while (i < n) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            i += 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            if (!continuation(i + 1))
                return false;
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            const unsigned char high = c == 0xED ? 0x9F : 0xBF; // no surrogates
            if (!continuation(i + 1, low, high) || !continuation(i + 2))
                return false;
            i += 3;
        } else if (c >= 0xF0 && c <= 0xF4) {
            const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
            const unsigned char high = c == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3))
                return false;
            i += 4;
        } else {
            // Stray continuation bytes (80 to BF), C0 and C1 (overlong forms only) and F5 to FF
            // end here.
            return false;
        }
    }
    return true;
}

} // namespace

uint64_t be(std::span<const uint8_t> bytes, uint64_t offset, unsigned width) {
    // Subtracting only once offset is known to fit avoids wraparound: with 10 bytes, offset 8 and
    // width 4, 4 > 2 fails.
    if (width < 1 || width > 4 || offset > bytes.size() || width > bytes.size() - offset)
        fail("The disk image contains a truncated structure.");
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

QString text(std::string_view bytes) {
    // Checked beforehand because fromUtf8 would replace bad sequences with U+FFFD instead of
    // failing.
    if (!isValidUtf8(bytes))
        return QString();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace yarrow
