/*
 * Reduces a name from outside to its last component and returns that either unchanged or replaced
 * whole by the fallback, never repaired. isPlain judges it by code point.
 */
#include "Companion/Integration/ReceivedDiskName.h"

#include <QChar>
#include <QString>

namespace ReceivedDiskName {

namespace {

bool isPlain(const QString& text) {
    for (auto iterator = text.cbegin(); iterator != text.cend(); ++iterator) {
        char32_t code = iterator->unicode();
        // A character beyond U+FFFF takes two UTF-16 units, which must be joined before its
        // category can be looked up.
        if (iterator->isHighSurrogate() && iterator + 1 != text.cend() && (iterator + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*iterator, *(iterator + 1));
            ++iterator;
        } else if (iterator->isSurrogate()) {
            return false;
        }
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace

std::string stored(const std::string& name) {
    // "a/b.dsk" gives "b.dsk"; "a/" gives an empty component and so the fallback.
    std::size_t slash = name.rfind('/');
    std::string component = slash == std::string::npos ? name : name.substr(slash + 1);
    if (component.empty() || component == "." || component == ".." || component.size() > maximumBytes) {
        return fallback;
    }
    QString text = QString::fromUtf8(component.data(), qsizetype(component.size()));
    // Invalid UTF-8 decodes to U+FFFD, so encoding it again yields other bytes and exposes it.
    if (text.toUtf8().toStdString() != component || !isPlain(text)) {
        return fallback;
    }
    return component;
}

} // namespace ReceivedDiskName
