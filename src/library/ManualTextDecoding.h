#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace library {

// The largest text manual the reader shows.
inline constexpr qsizetype largestManualText = 1'048'576;

// The text a text manual's bytes show as, or none when they are refused: empty data, more than
// 1 MiB, or a control byte other than tab, line feed, form feed, carriage return and substitute.
// The bytes are read as UTF-8, or as Latin-1 when they are not valid UTF-8. Line ends become line
// feeds (CR LF, then a lone CR), a form feed becomes a blank line, and substitutes are dropped.
// A pure function of its input (also fuzzed).
std::optional<QString> decodeManualText(QByteArrayView bytes);

} // namespace library
