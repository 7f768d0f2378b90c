/*
 * Turns texts and search words into a form that plain byte comparison can match. Catalog texts and
 * search tokens must both pass through `folded`, since `containsAll` compares bytes and folds
 * nothing itself.
 */
#include "library/LibrarySearchText.h"

#include <QString>

namespace library::search_text {

namespace {

bool isASCII(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

QString foldedQString(const QString& text) {
    // Decomposition splits a letter from its accent, so the loop can drop the accent alone: "É"
    // becomes "E" plus a combining mark, then "E", and case folding gives "e".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    // A character outside the basic plane comes as two surrogates, which are not marks by
    // category, so both halves are kept.
    for (QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        stripped.append(c);
    }
    return stripped.toCaseFolded();
}

} // namespace

std::string folded(std::string_view text) {
    if (isASCII(text)) {
        std::string lowered(text);
        for (auto& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lowered;
    }
    return foldedQString(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

std::vector<std::string> tokens(std::string_view searchText) {
    const QString text = QString::fromUtf8(searchText.data(), static_cast<qsizetype>(searchText.size()));
    std::vector<std::string> result;
    QString current;
    auto flush = [&] {
        // Blanks in a row, or at either end, find `current` empty and add no token.
        if (!current.isEmpty())
            result.push_back(folded(current.toStdString()));
        current.clear();
    };
    for (QChar c : text) {
        if (c.isSpace())
            flush();
        else
            current.append(c);
    }
    flush();
    return result;
}

bool containsAll(const std::vector<std::string>& foldedTokens, std::string_view first,
                 std::string_view second) {
    // With no tokens the loop never runs and the answer is true, so an empty search matches
    // everything.
    for (const auto& token : foldedTokens)
        if (first.find(token) == std::string_view::npos && second.find(token) == std::string_view::npos)
            return false;
    return true;
}

} // namespace library::search_text
