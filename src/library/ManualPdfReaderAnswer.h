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

// The longest side of a picture the reader program draws, in pixels.
inline constexpr int pdfPictureLargestSide = 4096;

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

// A request to a reader program that serves one document (`--serve`): one line of text, the box's
// width and height, then the page indexes, separated by spaces. It answers each with a frame: the
// length of a picture answer (above) as four bytes, least significant first, then that answer.
QByteArray encodePdfPageRequest(const std::vector<int>& pages, QSize box);
struct PdfPageRequest {
    std::vector<int> pages;
    QSize box;
};
// A request line read back (without its line end); none when it is not one, or names no page.
std::optional<PdfPageRequest> decodePdfPageRequest(const QByteArray& line);
QByteArray framePdfReaderAnswer(const QByteArray& answer);
// The length a frame's first four bytes announce.
quint32 pdfReaderFrameLength(const QByteArray& header);

} // namespace library
