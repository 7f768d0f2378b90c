#include "library/LibrarySearchText.h"

namespace library::search_text {

QString folded(const QString& text) {
    bool plainASCII = true;
    for (QChar c : text)
        if (c.unicode() >= 0x80) {
            plainASCII = false;
            break;
        }
    if (plainASCII)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        stripped.append(c);
    }
    return stripped.toCaseFolded();
}

QStringList tokens(const QString& searchText) {
    QStringList result;
    QString current;
    for (QChar c : searchText) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                result.append(folded(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        result.append(folded(current));
    return result;
}

bool containsAll(const QString& foldedText, const QStringList& foldedTokens) {
    for (const auto& token : foldedTokens)
        if (!foldedText.contains(token))
            return false;
    return true;
}

} // namespace library::search_text
