/*
 * Turns single words into numbers, answering nullopt unless the whole word is a number in range.
 * parseDriveNumber() takes off its prefix and leaves the rest to parseDecimalInteger().
 */
#include "Model/Commands/TessarineAPIArguments.h"

#include <charconv>

namespace TessarineAPI {

std::optional<std::int64_t> parseDecimalInteger(std::string_view word) {
    bool negative = false;
    if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
        negative = word.front() == '-';
        word.remove_prefix(1);
    }
    // Also catches a sign alone, such as "-".
    if (word.empty()) {
        return std::nullopt;
    }
    for (char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // Read the magnitude unsigned so that the most negative value fits as well.
    std::uint64_t magnitude = 0;
    // Only digits are left here, so this fails only when the magnitude exceeds 64 bits.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), magnitude);
    if (error != std::errc() || end != word.data() + word.size()) {
        return std::nullopt;
    }
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > largest + 1) {
            return std::nullopt;
        }
        // 9223372036854775808 does not fit a positive int64_t, so INT64_MIN is answered directly
        // instead of by negation.
        return magnitude == largest + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > largest) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// A sign may still follow the prefix: "X+5" gives 5, while "X256" is refused.
std::optional<int> parseDriveNumber(std::string_view word) {
    if (!word.empty() && (word.front() == 'X' || word.front() == 'x')) {
        word.remove_prefix(1);
    }
    const auto number = parseDecimalInteger(word);
    if (!number || *number < 0 || *number > 255) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

} // namespace TessarineAPI
