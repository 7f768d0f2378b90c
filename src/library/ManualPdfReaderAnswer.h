#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace library {

// The PDF reader program's answer on its standard output: for each page, the length of its UTF-8
// text as four bytes, least significant first, then the text.
QByteArray encodePdfReaderAnswer(const std::vector<QString>& pages);

// A whole answer read back; none when it is cut short or a length runs past its end.
std::optional<std::vector<QString>> decodePdfReaderAnswer(const QByteArray& answer);

} // namespace library
