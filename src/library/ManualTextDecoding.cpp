#include "library/ManualTextDecoding.h"

#include <QStringDecoder>

namespace library {

namespace {

bool allowedControl(unsigned char byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0C || byte == 0x0D || byte == 0x1A;
}

} // namespace

std::optional<QString> decodeManualText(QByteArrayView bytes) {
    if (bytes.isEmpty() || bytes.size() > largestManualText) {
        return std::nullopt;
    }
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value < 0x20 && !allowedControl(value)) {
            return std::nullopt; // NUL, ESC and the like mark a binary file, not a manual
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes.data(), bytes.size()); // every byte is a Latin-1 character
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QStringLiteral("\f"), QStringLiteral("\n\n"));
    text.remove(QChar(0x1A));
    return text;
}

} // namespace library
