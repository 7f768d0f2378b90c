#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// A text broken into at most `maximumLines` lines of `width` at word boundaries (anywhere in a word
// longer than a line); when the text goes on past the last line, that line ends in an ellipsis.
QStringList elidedLines(const QString& text, const QFont& font, qreal width, int maximumLines);
