/*
 * Rewrites control bytes as visible hex escapes and copies the rest byte by byte, so UTF-8
 * sequences, whose bytes all lie at 0x80 or above, come through whole.
 */
#include "Model/Engine/ControlBytes.h"

#include <algorithm>

std::string escapedControlBytes(std::string_view text) {
    auto isControl = [](char c) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
        // would count as below 0x20.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    };
    if (std::none_of(text.begin(), text.end(), isControl)) {
        return std::string(text);
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        if (isControl(c)) {
            auto byte = static_cast<unsigned char>(c);
            escaped += "\\x";
            // High nibble first: 0x1B gives the digits 1 and B.
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0x0F];
        } else {
            escaped += c;
        }
    }
    return escaped;
}
