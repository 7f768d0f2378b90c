#pragma once

// The text styles the library window names, as base sizes for tsFont (device-independent pixels).
namespace libraryText {
constexpr double title3 = 15;
constexpr double headline = 13;
constexpr double body = 13;
constexpr double callout = 12;
constexpr double caption = 10;
constexpr double caption2 = 10;
} // namespace libraryText
