#pragma once

#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

namespace library {

// A run of characters on one page of a PDF manual: the page index (from 0), the index of its first
// character in the page's text and its length.
struct ManualTextMatch {
    int page = 0;
    int start = 0;
    int length = 0;
    // Where it lies on the page, in points from the page's top left (for highlighting).
    std::vector<QRectF> bounds;

    friend bool operator==(const ManualTextMatch& a, const ManualTextMatch& b) {
        return a.page == b.page && a.start == b.start && a.length == b.length;
    }
};

// The next occurrence of `needle`, in any letter case, after the end of `after` (from the start when
// there is none); when there is none up to the end, the first one from the start (wrap-around). None
// when the pages hold it nowhere or the needle is empty.
std::optional<ManualTextMatch> findManualText(const std::vector<QString>& pages, const QString& needle,
                                              const std::optional<ManualTextMatch>& after);

} // namespace library
