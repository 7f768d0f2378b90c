#pragma once

#include <QString>
#include <QStringList>

// The release notes as the release history window shows them: paragraphs separated by blank lines,
// "# " headings, "## " subheadings and Markdown body paragraphs.
namespace releaseHistory {

enum class Kind { heading, subheading, body };

struct Paragraph {
    Kind kind;
    // Headings without their marks, verbatim; body paragraphs as read.
    QString text;
    bool operator==(const Paragraph&) const = default;
};

// The paragraphs of a notes text: split at every "\n\n", trimmed, empty pieces dropped.
QStringList paragraphsOf(const QString& text);
// Reads the notes file as UTF-8; a missing, unreadable or non-UTF-8 file gives no paragraphs.
QStringList loadParagraphs(const QString& path);
// What a paragraph is, tested on "# " then "## ".
Paragraph classify(const QString& paragraph);
// A body paragraph's lines joined with spaces, ready to be read as Markdown.
QString flowedBody(const QString& paragraph);

} // namespace releaseHistory
