#include "ui/Library/Manual/ManualPdfGeometry.h"

#include <algorithm>

namespace manualPdfGeometry {

// Works in two passes because centring needs the widest page: the first sizes the pages at the
// origin, the second moves them into place. Without pages the document is just its margins.
Layout layout(const std::vector<QSizeF>& pagePoints, QSize viewport, const Settings& settings) {
    Layout result;
    result.pages.reserve(pagePoints.size());
    int widest = 0;
    for (const QSizeF& points : pagePoints) {
        QSize size = QSizeF(points * settings.pixelsPerPoint).toSize();
        if (settings.fitsPage) {
            // Scaling to the room also enlarges small pages. With default settings, a viewport of
            // 812 x 603 leaves 800 x 600, and a 612 x 792 page becomes 463 x 600.
            const QSize room(viewport.width() - settings.margins.left() - settings.margins.right(),
                             viewport.height() - settings.spacing);
            size = size.scaled(room, Qt::KeepAspectRatio);
        } else {
            // Computed from the points again, not from the size above, so that rounding happens
            // once.
            size = QSizeF(points * settings.pixelsPerPoint * settings.zoomFactor).toSize();
        }
        widest = std::max(widest, size.width());
        result.pages.emplace_back(QPoint(0, 0), size);
    }
    const int totalWidth = widest + settings.margins.left() + settings.margins.right();
    int y = settings.margins.top();
    for (QRect& page : result.pages) {
        // Centres in the viewport when it is wider than the document: 463 wide in 812 gives x =
        // 174. documentSize still counts just the widest page and the side margins, here 475.
        const int x = (std::max(totalWidth, viewport.width()) - page.width()) / 2;
        page.moveTopLeft(QPoint(x, y));
        y += page.height() + settings.spacing;
    }
    // The loop has added spacing after the last page too: one 600 high page gives 6 + 600 + 3 + 6
    // = 615.
    y += settings.margins.bottom();
    result.documentSize = QSize(totalWidth, y);
    return result;
}

int pageAt(const Layout& layout, int scrollTop, int viewportHeight) {
    if (layout.pages.empty()) {
        return -1;
    }
    const int line = scrollTop + viewportHeight / 3;
    const auto below = std::find_if(layout.pages.begin(), layout.pages.end(),
                                    [line](const QRect& page) { return page.bottom() + 1 >= line; });
    if (below == layout.pages.end()) {
        return static_cast<int>(layout.pages.size()) - 1;
    }
    return static_cast<int>(below - layout.pages.begin());
}

QRectF toDocument(const Layout& layout, const std::vector<QSizeF>& pagePoints, int page,
                  const QRectF& points) {
    if (page < 0 || page >= static_cast<int>(layout.pages.size()) || pagePoints[page].width() <= 0) {
        return {};
    }
    const QRect shown = layout.pages[static_cast<std::size_t>(page)];
    // One scale serves both axes because layout keeps each page's proportions.
    const double scale = shown.width() / pagePoints[static_cast<std::size_t>(page)].width();
    return QRectF(shown.left() + points.left() * scale, shown.top() + points.top() * scale,
                  points.width() * scale, points.height() * scale);
}

double shownZoom(const Layout& layout, const std::vector<QSizeF>& pagePoints, int page,
                 double pixelsPerPoint) {
    if (page < 0 || page >= static_cast<int>(layout.pages.size()) || pagePoints[page].width() <= 0 ||
        pixelsPerPoint <= 0) {
        return 1.0;
    }
    // Undoes the zoom step of layout: 463 pixels for 612 points at 1 pixel per point is about
    // 0.757. Whole-pixel widths make the result approximate.
    return layout.pages[static_cast<std::size_t>(page)].width() /
           (pagePoints[static_cast<std::size_t>(page)].width() * pixelsPerPoint);
}

std::vector<int> pagesIn(const Layout& layout, const QRect& area) {
    std::vector<int> pages;
    // Pages lie top to bottom: the first that ends below the area's top, then on while they start
    // above its bottom.
    const auto first = std::lower_bound(layout.pages.begin(), layout.pages.end(), area.top(),
                                        [](const QRect& page, int top) { return page.bottom() < top; });
    for (auto page = first; page != layout.pages.end() && page->top() <= area.bottom(); ++page) {
        // Sharing rows is not enough: a narrow area can lie beside a centred page.
        if (page->intersects(area)) {
            pages.push_back(static_cast<int>(page - layout.pages.begin()));
        }
    }
    return pages;
}

QSize pictureBox(QSize shown, double pixelRatio, int largestSide) {
    if (shown.isEmpty() || pixelRatio <= 0) {
        return {};
    }
    // A tiny page could round to zero pixels, so each side is kept at 1 or more; the scaling below
    // needs the same guard for very long, thin pages. For example, 463 x 600 at ratio 2 is 926 x
    // 1200, which a largest side of 1000 reduces to 771 x 1000.
    QSize box = (QSizeF(shown) * pixelRatio).toSize().expandedTo(QSize(1, 1));
    if (box.width() > largestSide || box.height() > largestSide) {
        box = box.scaled(QSize(largestSide, largestSide), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    return box;
}

} // namespace manualPdfGeometry
