#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace library {

// Date texts of the catalog, read by hand-written parsers (no regular expressions, so a long text
// costs nothing). Both return milliseconds since 1970-01-01T00:00:00Z.

// "yyyy-MM-dd" naming a real day, as midnight UTC; none for any other text.
std::optional<std::int64_t> calendarDate(std::string_view text);

// An internet date-time that ends in a zone designator ("Z", or a sign, two digits, an optional
// colon and two digits), with or without fractional seconds; none for any other text.
std::optional<std::int64_t> absoluteDate(std::string_view text);

} // namespace library
