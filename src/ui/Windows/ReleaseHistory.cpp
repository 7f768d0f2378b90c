/*
 * Turns a notes file into trimmed paragraphs; classifying each one and joining its lines are
 * separate calls left to the caller. A failed load and a blank file both give an empty list.
 */
#include "ui/Windows/ReleaseHistory.h"

#include <QFile>
#include <QStringDecoder>

namespace releaseHistory {

namespace {

// Release notes are a small text; anything larger is not ours and is not read whole.
constexpr qint64 largestNotes = 4 * 1024 * 1024;

} // namespace

QStringList paragraphsOf(const QString& text) {
    QStringList paragraphs;
    // Longer gaps do no harm: "A\n\n\nB" splits into "A" and "\nB", and trimming makes the latter
    // "B".
    for (const QString& piece : text.split(QStringLiteral("\n\n"))) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty()) {
            paragraphs << trimmed;
        }
    }
    return paragraphs;
}

QStringList loadParagraphs(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestNotes) {
        return {};
    }
    // The read is bounded as well, since the size reported above may be out of date if the file is
    // growing.
    const QByteArray bytes = file.read(largestNotes + 1);
    if (bytes.size() > largestNotes) {
        return {};
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        return {};
    }
    return paragraphsOf(text);
}

Paragraph classify(const QString& paragraph) {
    // The space matters: "## 1.2" fails here because its second character is "#", and "### 1.2"
    // fails both tests and stays a body with its marks.
    if (paragraph.startsWith(QStringLiteral("# "))) {
        return {Kind::heading, paragraph.mid(2)};
    }
    if (paragraph.startsWith(QStringLiteral("## "))) {
        return {Kind::subheading, paragraph.mid(3)};
    }
    return {Kind::body, paragraph};
}

QString flowedBody(const QString& paragraph) {
    // Works on a copy, because replace() changes the string in place.
    return QString(paragraph).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace releaseHistory
