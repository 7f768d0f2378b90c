/*
 * Builds the About window's strings from build-time macros, the running application's version and
 * a notices file. Nothing is cached, so each call derives its text again.
 */
#include "ui/Windows/AboutTexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

#ifndef TESSARINE_BUILD_NUMBER
#define TESSARINE_BUILD_NUMBER ""
#endif
#ifndef TESSARINE_ORIGINAL_PROJECT_URL
#define TESSARINE_ORIGINAL_PROJECT_URL ""
#endif

namespace aboutTexts {

namespace {

constexpr qint64 largestNotices = 4 * 1024 * 1024;

// Turns an empty string into no value, so that versionLine() can put "1.0" in its place; an empty
// string left inside the optional would be printed as it is.
std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString versionLine(const std::optional<QString>& version, const std::optional<QString>& build) {
    return QStringLiteral("Version ") + version.value_or(QStringLiteral("1.0")) + QStringLiteral(" (Build ") +
           build.value_or(QStringLiteral("—")) + QStringLiteral(")");
}

QString buildNumber() {
    // Parsing and printing again normalises the number: " 042 " gives "42", while "" or "1.2" does
    // not parse and gives "1".
    const QString configured = QStringLiteral(TESSARINE_BUILD_NUMBER).trimmed();
    bool decimal = false;
    const qulonglong number = configured.toULongLong(&decimal);
    return decimal ? QString::number(number) : QStringLiteral("1");
}

QString applicationVersionLine() {
    return versionLine(nonEmpty(QCoreApplication::applicationVersion()), buildNumber());
}

QString notices(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return noticesFallback;
    }
    // The extra byte reveals a file over the limit, which would otherwise be shown cut short
    // without notice: exactly 4194304 bytes pass, 4194305 give the fallback.
    const QByteArray bytes = file.read(largestNotices + 1);
    if (bytes.size() > largestNotices) {
        return noticesFallback;
    }
    // Stateless makes a sequence cut off at the end count as an error. The decoding runs on
    // conversion to QString, so hasError() must be asked after that.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? noticesFallback : text;
}

QString bundledNoticesPath() {
    return QStringLiteral(":/tessarine/Acknowledgements.txt");
}

QString originalProjectUrl() {
    return QStringLiteral(TESSARINE_ORIGINAL_PROJECT_URL);
}

bool actionsSideBySide(int available, int first, int second, int spacing) {
    // An exact fit counts: 220 + 14 + 230 stands side by side in 464, but not in 463.
    return first + spacing + second <= available;
}

} // namespace aboutTexts
