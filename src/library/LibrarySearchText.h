#pragma once

#include <QString>
#include <QStringList>

// The browse search: whitespace-separated tokens that must all occur in a text, compared without
// regard to letter case and diacritics.
namespace library::search_text {

// The text with diacritics removed (canonical decomposition without combining marks) and case
// folded.
QString folded(const QString& text);

// The folded tokens of a search text; none for a text of only blanks and line breaks.
QStringList tokens(const QString& searchText);

// Every folded token occurs in the folded text.
bool containsAll(const QString& foldedText, const QStringList& foldedTokens);

} // namespace library::search_text
