#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace library {

// The PDF reader program's answer on its standard output: for each page, the length of its UTF-8
// text as four bytes, least significant first, then the text.
QByteArray encodePdfReaderAnswer(const std::vector<QString>& pages);

// A whole answer read back; none when it is cut short or a length runs past its end.
std::optional<std::vector<QString>> decodePdfReaderAnswer(const QByteArray& answer);

// A page of a PDF manual drawn by the reader program: its index (from 0) and its picture.
struct PdfPagePicture {
    int page = 0;
    QImage picture;
};

// The reader program's answer when it draws pages: for each picture, the page index, its width and
// its height in pixels, four bytes each, least significant first, then its pixels row after row,
// four bytes each (QImage::Format_RGB32: opaque).
QByteArray encodePdfPagePictures(const std::vector<PdfPagePicture>& pictures);

// A whole answer read back, as opaque pictures. The answer comes from a process that read a file
// from outside, so it is checked before anything is made of it: none when it is cut short, names a
// page that was not asked for, or holds a picture that is empty or larger than `box`.
std::optional<std::vector<PdfPagePicture>> decodePdfPagePictures(const QByteArray& answer,
                                                                 const std::vector<int>& pages, QSize box);

} // namespace library
