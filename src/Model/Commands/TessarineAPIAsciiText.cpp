/*
 * Walks a text once, copying printable ASCII and writing "?" for the rest; a helper measures how
 * many bytes each "?" replaces. The result is never longer than the input.
 */
#include "Model/Commands/TessarineAPIAsciiText.h"

#include <cstdint>

namespace {

// The length of the UTF-8 sequence that begins at text[i], or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                         : lead >= 0xE0                ? 3
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                                                       : 0;
    // A sequence cut off by the end of the text counts as none.
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<std::uint8_t>(text[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

} // namespace

namespace TessarineAPI {

std::string asciiForm(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            result += static_cast<char>(byte);
            ++i;
            continue;
        }
        result += '?';
        // The bytes C3 A9 become one "?" and move i by 2; a C3 without its continuation moves it
        // by 1, so the next byte is judged by itself.
        const std::size_t length = byte >= 0x80 ? utf8SequenceLength(text, i) : 0;
        i += length == 0 ? 1 : length;
    }
    return result;
}

} // namespace TessarineAPI
