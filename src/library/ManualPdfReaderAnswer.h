#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace library {

// What the PDF reader program reads of a manual: each page's text and its size in points, in page
// order (both lists as long).
struct PdfManualPages {
    std::vector<QString> texts;
    std::vector<QSizeF> points;
    friend bool operator==(const PdfManualPages&, const PdfManualPages&) = default;
};

// The largest side of a page in points that is believed (200 inches, the most a PDF page may
// measure).
inline constexpr double pdfPageLargestPoints = 14'400;

// The PDF reader program's answer on its standard output: for each page, its width and its height in
// points (IEEE single precision), then the length of its UTF-8 text, four bytes each, least
// significant first, then the text.
QByteArray encodePdfReaderAnswer(const PdfManualPages& pages);

// A whole answer read back; none when it is cut short, a length runs past its end or a size is not a
// number from 0 to pdfPageLargestPoints.
std::optional<PdfManualPages> decodePdfReaderAnswer(const QByteArray& answer);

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

// A request to a serving reader program for where a run of a page's text lies (a find's match): one
// line, "select", then the page index, the index of the run's first character and its length. It is
// answered with a frame (below) holding the rectangles the run covers, in points from the page's top
// left: their count, then each one's left, top, width and height (IEEE single precision), four bytes
// each, least significant first.
QByteArray encodePdfSelectionRequest(int page, int start, int length);
struct PdfSelectionRequest {
    int page = 0;
    int start = 0;
    int length = 0;
};
// A selection request line read back; none when it is not one.
std::optional<PdfSelectionRequest> decodePdfSelectionRequest(const QByteArray& line);
QByteArray encodePdfSelectionBounds(const std::vector<QRectF>& bounds);
// None when it is cut short, holds more than it says, or a rectangle that is not within a page.
std::optional<std::vector<QRectF>> decodePdfSelectionBounds(const QByteArray& answer);
QByteArray framePdfReaderAnswer(const QByteArray& answer);
// The length a frame's first four bytes announce.
quint32 pdfReaderFrameLength(const QByteArray& header);

} // namespace library
