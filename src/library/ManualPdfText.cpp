/*
 * Searches one page's text at a time, so a needle split across two pages is not found, and leaves
 * the match's `bounds` empty.
 */
#include "library/ManualPdfText.h"

namespace library {

namespace {

std::optional<ManualTextMatch> findFrom(const std::vector<QString>& pages, const QString& needle, int page,
                                        int index) {
    // Only the first page is searched from `index`; the reset starts later ones at 0.
    for (; page < static_cast<int>(pages.size()); ++page, index = 0) {
        const qsizetype found =
            pages[static_cast<std::size_t>(page)].indexOf(needle, index, Qt::CaseInsensitive);
        if (found >= 0) {
            return ManualTextMatch{page, static_cast<int>(found), static_cast<int>(needle.size()), {}};
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ManualTextMatch> findManualText(const std::vector<QString>& pages, const QString& needle,
                                              const std::optional<ManualTextMatch>& after) {
    if (needle.isEmpty()) {
        return std::nullopt;
    }
    if (after) {
        // Going on from start + length skips overlaps: in "aaaa", "aa" found at 0 is next found at
        // 2.
        if (auto next = findFrom(pages, needle, std::max(after->page, 0), after->start + after->length)) {
            return next;
        }
    }
    // This pass covers the starting page again, so a sole occurrence is found anew.
    return findFrom(pages, needle, 0, 0);
}

} // namespace library
