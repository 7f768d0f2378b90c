/*
 * Converts requests and answers exchanged with the PDF reader program to bytes and back. Requests
 * are single text lines of numbers separated by blanks. Answers are binary: four-byte
 * little-endian numbers, with lengths in points carried as float bits, followed by text or pixels
 * where there are any. The answer decoders compare each stated length or count with the bytes
 * present before using it, and one mismatch refuses the whole answer with nullopt. Encoder and
 * decoder of a pair must change together, as the layout carries no version or field names.
 */
#include "library/ManualPdfReaderAnswer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "common/LittleEndian.h"

namespace library {

namespace {

void appendNumber(QByteArray& answer, quint32 number) {
    common::littleEndian::append(answer, number, 4);
}

// The four-byte number at `at`, which the caller has checked lies within the answer.
quint32 numberAt(const QByteArray& answer, qsizetype at) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(answer.constData()),
                                              static_cast<std::size_t>(answer.size()));
    return static_cast<quint32>(common::littleEndian::read(bytes, static_cast<std::size_t>(at), 4));
}

// Narrowing to a 32-bit float keeps about seven significant digits, so a length may come back
// slightly rounded.
void appendPoints(QByteArray& answer, double points) {
    appendNumber(answer, std::bit_cast<quint32>(static_cast<float>(points)));
}

// A length in points read from an answer: a number from 0 to the largest page side, or none.
std::optional<double> pointsAt(const QByteArray& answer, qsizetype at) {
    const auto points = static_cast<double>(std::bit_cast<float>(numberAt(answer, at)));
    // NaN compares false with both limits, so only the finite test keeps it out.
    if (!std::isfinite(points) || points < 0 || points > pdfPageLargestPoints) {
        return std::nullopt;
    }
    return points;
}

// The words of a request line as numbers from 0, after `skipped` leading words; none when one is
// not such a number.
std::optional<std::vector<int>> numbersOf(const QByteArray& line, qsizetype skipped = 0) {
    // Trimming removes the line's closing newline. Two blanks in a row give an empty word, which
    // is not a number and so refuses the line.
    const QList<QByteArray> words = line.trimmed().split(' ');
    std::vector<int> numbers;
    for (qsizetype index = skipped; index < words.size(); ++index) {
        bool ok = false;
        const int number = words[index].toInt(&ok);
        if (!ok || number < 0) {
            return std::nullopt;
        }
        numbers.push_back(number);
    }
    return numbers;
}

} // namespace

QByteArray encodePdfReaderAnswer(const PdfManualPages& pages) {
    QByteArray answer;
    for (std::size_t index = 0; index < pages.texts.size(); ++index) {
        const QSizeF points = index < pages.points.size() ? pages.points[index] : QSizeF();
        appendPoints(answer, points.width());
        appendPoints(answer, points.height());
        const QByteArray text = pages.texts[index].toUtf8();
        // The length counts UTF-8 bytes, not characters: "é" counts as 2.
        appendNumber(answer, static_cast<quint32>(text.size()));
        answer.append(text);
    }
    return answer;
}

// Reads one record after another: width, height, text length, then the text. A page whose text is
// "Hi" takes 12 + 2 = 14 bytes. An empty answer decodes to no pages rather than nullopt, so a
// caller that needs a page must check for that.
std::optional<PdfManualPages> decodePdfReaderAnswer(const QByteArray& answer) {
    PdfManualPages pages;
    qsizetype at = 0;
    while (at < answer.size()) {
        if (answer.size() - at < 12) {
            return std::nullopt;
        }
        const std::optional<double> width = pointsAt(answer, at);
        const std::optional<double> height = pointsAt(answer, at + 4);
        const quint32 length = numberAt(answer, at + 8);
        at += 12;
        // `at` is already past the record's header here, so the length is compared with just the
        // bytes left for the text. A length equal to the rest is valid and ends the loop.
        if (!width || !height || length > static_cast<quint64>(answer.size() - at)) {
            return std::nullopt;
        }
        pages.points.emplace_back(*width, *height);
        pages.texts.push_back(QString::fromUtf8(answer.constData() + at, static_cast<qsizetype>(length)));
        at += static_cast<qsizetype>(length);
    }
    return pages;
}

QByteArray encodePdfPagePictures(const std::vector<PdfPagePicture>& pictures) {
    QByteArray answer;
    for (const PdfPagePicture& drawn : pictures) {
        // One fixed format of four bytes per pixel lets the decoder work out the size of the pixel
        // data from width and height alone.
        const QImage picture = drawn.picture.convertToFormat(QImage::Format_RGB32);
        appendNumber(answer, static_cast<quint32>(drawn.page));
        appendNumber(answer, static_cast<quint32>(picture.width()));
        appendNumber(answer, static_cast<quint32>(picture.height()));
        const auto rowBytes = static_cast<qsizetype>(picture.width()) * 4;
        // Rows are copied one by one, so the bytes sent do not depend on how the image lays out
        // its lines in memory. A picture of 85 x 110 takes 12 + 340 * 110 = 37412 bytes.
        for (int row = 0; row < picture.height(); ++row) {
            answer.append(reinterpret_cast<const char*>(picture.constScanLine(row)), rowBytes);
        }
    }
    return answer;
}

// `pages` and `box` must be those of the request being answered. Pictures may come in another
// order, be missing or repeat, but a page that was not asked for or a picture larger than the box
// refuses the answer.
std::optional<std::vector<PdfPagePicture>> decodePdfPagePictures(const QByteArray& answer,
                                                                 const std::vector<int>& pages, QSize box) {
    std::vector<PdfPagePicture> pictures;
    qsizetype at = 0;
    while (at < answer.size()) {
        if (answer.size() - at < 12) {
            return std::nullopt;
        }
        const quint32 page = numberAt(answer, at);
        const quint32 width = numberAt(answer, at + 4);
        const quint32 height = numberAt(answer, at + 8);
        at += 12;
        const bool asked = std::any_of(pages.begin(), pages.end(),
                                       [page](int wanted) { return wanted >= 0 && page == quint32(wanted); });
        // A negative box side is raised to 0 before the cast, as it would otherwise turn into a
        // huge unsigned limit. With a side of 0 no picture fits.
        if (!asked || width < 1 || height < 1 || width > quint32(std::max(box.width(), 0)) ||
            height > quint32(std::max(box.height(), 0))) {
            return std::nullopt;
        }
        const auto rowBytes = static_cast<qsizetype>(width) * 4;
        // Checked before the image is created, so no image is allocated for pixels that did not
        // arrive.
        if (rowBytes * static_cast<qsizetype>(height) > answer.size() - at) {
            return std::nullopt;
        }
        QImage picture(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
        if (picture.isNull()) {
            return std::nullopt;
        }
        for (int row = 0; row < picture.height(); ++row) {
            std::memcpy(picture.scanLine(row), answer.constData() + at, static_cast<std::size_t>(rowBytes));
            at += rowBytes;
        }
        pictures.push_back({static_cast<int>(page), std::move(picture)});
    }
    return pictures;
}

// For a box of 85 x 110 and pages 0 and 3 the line is "85 110 0 3" and a newline.
QByteArray encodePdfPageRequest(const std::vector<int>& pages, QSize box) {
    QByteArray line = QByteArray::number(box.width()) + ' ' + QByteArray::number(box.height());
    for (const int page : pages) {
        line += ' ' + QByteArray::number(page);
    }
    return line + '\n';
}

std::optional<PdfPageRequest> decodePdfPageRequest(const QByteArray& line) {
    const std::optional<std::vector<int>> numbers = numbersOf(line);
    // Two numbers for the box and at least one page are needed. A selection request fails here
    // too, because its first word is not a number.
    if (!numbers || numbers->size() < 3) {
        return std::nullopt;
    }
    return PdfPageRequest{std::vector<int>(numbers->begin() + 2, numbers->end()),
                          QSize((*numbers)[0], (*numbers)[1])};
}

QByteArray encodePdfSelectionRequest(int page, int start, int length) {
    return "select " + QByteArray::number(page) + ' ' + QByteArray::number(start) + ' ' +
           QByteArray::number(length) + '\n';
}

std::optional<PdfSelectionRequest> decodePdfSelectionRequest(const QByteArray& line) {
    // The word and its blank tell this request from a page request, and `numbersOf` then skips
    // that word.
    if (!line.startsWith("select ")) {
        return std::nullopt;
    }
    const std::optional<std::vector<int>> numbers = numbersOf(line, 1);
    if (!numbers || numbers->size() != 3) {
        return std::nullopt;
    }
    return PdfSelectionRequest{(*numbers)[0], (*numbers)[1], (*numbers)[2]};
}

QByteArray encodePdfSelectionBounds(const std::vector<QRectF>& bounds) {
    QByteArray answer;
    // The count comes first, so an answer without rectangles is still four bytes long and differs
    // from an empty one, which the decoder refuses.
    appendNumber(answer, static_cast<quint32>(bounds.size()));
    for (const QRectF& rect : bounds) {
        for (const double value : {rect.left(), rect.top(), rect.width(), rect.height()}) {
            appendPoints(answer, value);
        }
    }
    return answer;
}

std::optional<std::vector<QRectF>> decodePdfSelectionBounds(const QByteArray& answer) {
    // The size is tested first, since `numberAt` needs four bytes to read. Each rectangle takes
    // four numbers, or 16 bytes: a count of 2 must come with exactly 4 + 32 = 36 bytes.
    if (answer.size() < 4 || (answer.size() - 4) % 16 != 0 ||
        numberAt(answer, 0) != (answer.size() - 4) / 16) {
        return std::nullopt;
    }
    std::vector<QRectF> bounds;
    for (qsizetype at = 4; at < answer.size(); at += 16) {
        std::optional<double> values[4];
        for (int index = 0; index < 4; ++index) {
            // `pointsAt` refuses negative numbers, so a rectangle that starts left of or above the
            // origin makes the whole answer fail.
            values[index] = pointsAt(answer, at + 4 * index);
            if (!values[index]) {
                return std::nullopt;
            }
        }
        bounds.emplace_back(*values[0], *values[1], *values[2], *values[3]);
    }
    return bounds;
}

// The length in front tells the receiver where an answer ends when the stream stays open. It does
// not count its own four bytes.
QByteArray framePdfReaderAnswer(const QByteArray& answer) {
    QByteArray frame;
    appendNumber(frame, static_cast<quint32>(answer.size()));
    return frame + answer;
}

quint32 pdfReaderFrameLength(const QByteArray& header) {
    // A header shorter than four bytes gives 0, the same as a frame with an empty answer, so the
    // caller must have the full header to tell them apart.
    return header.size() >= 4 ? numberAt(header, 0) : 0;
}

} // namespace library
