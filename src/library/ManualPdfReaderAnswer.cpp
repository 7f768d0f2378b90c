#include "library/ManualPdfReaderAnswer.h"

#include <algorithm>
#include <cstring>

namespace library {

namespace {

void appendNumber(QByteArray& answer, quint32 number) {
    for (int shift = 0; shift < 32; shift += 8) {
        answer.append(static_cast<char>((number >> shift) & 0xFF));
    }
}

// The four-byte number at `at`, which the caller has checked lies within the answer.
quint32 numberAt(const QByteArray& answer, qsizetype at) {
    quint32 number = 0;
    for (int index = 0; index < 4; ++index) {
        number |= static_cast<quint32>(static_cast<unsigned char>(answer[at + index])) << (8 * index);
    }
    return number;
}

} // namespace

QByteArray encodePdfReaderAnswer(const std::vector<QString>& pages) {
    QByteArray answer;
    for (const QString& page : pages) {
        const QByteArray text = page.toUtf8();
        appendNumber(answer, static_cast<quint32>(text.size()));
        answer.append(text);
    }
    return answer;
}

std::optional<std::vector<QString>> decodePdfReaderAnswer(const QByteArray& answer) {
    std::vector<QString> pages;
    qsizetype at = 0;
    while (at < answer.size()) {
        if (answer.size() - at < 4) {
            return std::nullopt;
        }
        const quint32 length = numberAt(answer, at);
        at += 4;
        if (length > static_cast<quint64>(answer.size() - at)) {
            return std::nullopt;
        }
        pages.push_back(QString::fromUtf8(answer.constData() + at, static_cast<qsizetype>(length)));
        at += static_cast<qsizetype>(length);
    }
    return pages;
}

QByteArray encodePdfPagePictures(const std::vector<PdfPagePicture>& pictures) {
    QByteArray answer;
    for (const PdfPagePicture& drawn : pictures) {
        const QImage picture = drawn.picture.convertToFormat(QImage::Format_RGB32);
        appendNumber(answer, static_cast<quint32>(drawn.page));
        appendNumber(answer, static_cast<quint32>(picture.width()));
        appendNumber(answer, static_cast<quint32>(picture.height()));
        const auto rowBytes = static_cast<qsizetype>(picture.width()) * 4;
        for (int row = 0; row < picture.height(); ++row) {
            answer.append(reinterpret_cast<const char*>(picture.constScanLine(row)), rowBytes);
        }
    }
    return answer;
}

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
        if (!asked || width < 1 || height < 1 || width > quint32(std::max(box.width(), 0)) ||
            height > quint32(std::max(box.height(), 0))) {
            return std::nullopt;
        }
        const auto rowBytes = static_cast<qsizetype>(width) * 4;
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

QByteArray encodePdfPageRequest(const std::vector<int>& pages, QSize box) {
    QByteArray line = QByteArray::number(box.width()) + ' ' + QByteArray::number(box.height());
    for (const int page : pages) {
        line += ' ' + QByteArray::number(page);
    }
    return line + '\n';
}

std::optional<PdfPageRequest> decodePdfPageRequest(const QByteArray& line) {
    const QList<QByteArray> words = line.trimmed().split(' ');
    if (words.size() < 3) {
        return std::nullopt;
    }
    std::vector<int> numbers;
    for (const QByteArray& word : words) {
        bool ok = false;
        const int number = word.toInt(&ok);
        if (!ok || number < 0) {
            return std::nullopt;
        }
        numbers.push_back(number);
    }
    return PdfPageRequest{std::vector<int>(numbers.begin() + 2, numbers.end()),
                          QSize(numbers[0], numbers[1])};
}

QByteArray framePdfReaderAnswer(const QByteArray& answer) {
    QByteArray frame;
    appendNumber(frame, static_cast<quint32>(answer.size()));
    return frame + answer;
}

quint32 pdfReaderFrameLength(const QByteArray& header) {
    return header.size() >= 4 ? numberAt(header, 0) : 0;
}

} // namespace library
