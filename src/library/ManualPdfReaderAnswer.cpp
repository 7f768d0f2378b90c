#include "library/ManualPdfReaderAnswer.h"

namespace library {

QByteArray encodePdfReaderAnswer(const std::vector<QString>& pages) {
    QByteArray answer;
    for (const QString& page : pages) {
        const QByteArray text = page.toUtf8();
        const auto length = static_cast<quint32>(text.size());
        for (int shift = 0; shift < 32; shift += 8) {
            answer.append(static_cast<char>((length >> shift) & 0xFF));
        }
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
        quint32 length = 0;
        for (int index = 0; index < 4; ++index) {
            length |= static_cast<quint32>(static_cast<unsigned char>(answer[at + index])) << (8 * index);
        }
        at += 4;
        if (length > static_cast<quint64>(answer.size() - at)) {
            return std::nullopt;
        }
        pages.push_back(QString::fromUtf8(answer.constData() + at, static_cast<qsizetype>(length)));
        at += static_cast<qsizetype>(length);
    }
    return pages;
}

} // namespace library
