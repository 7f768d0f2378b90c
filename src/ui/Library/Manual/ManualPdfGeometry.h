#pragma once

#include <QMargins>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <vector>

// Where the pages of a PDF manual lie in its scrolling view: pages one below the other, each centred,
// scaled either to fit the view (page fit) or by a zoom factor, with margins around the document and
// spacing between pages. It follows the layout of the PDF view the reader uses, so that find matches
// are highlighted where the text is drawn.
namespace manualPdfGeometry {

struct Layout {
    std::vector<QRect> pages; // in document coordinates (the scrolled area), one per page
    QSize documentSize;
};

struct Settings {
    bool fitsPage = true;      // each page fits in the view
    double zoomFactor = 1.0;   // when it does not
    double pixelsPerPoint = 1; // the screen's logical resolution / 72
    QMargins margins{6, 6, 6, 6};
    int spacing = 3;
};

Layout layout(const std::vector<QSizeF>& pagePoints, QSize viewport, const Settings& settings);

// The page index whose area holds the reading line (a third down the view), or the nearest page; -1
// without pages.
int pageAt(const Layout& layout, int scrollTop, int viewportHeight);

// A rectangle in page points on page `page` as drawn in the view (document coordinates).
QRectF toDocument(const Layout& layout, const std::vector<QSizeF>& pagePoints, int page,
                  const QRectF& points);

// The zoom factor that shows the page as large as it is shown now.
double shownZoom(const Layout& layout, const std::vector<QSizeF>& pagePoints, int page,
                 double pixelsPerPoint);

// The pages whose area meets `area` (document coordinates), in page order.
std::vector<int> pagesIn(const Layout& layout, const QRect& area);

// The pixels a page shown `shown` large is drawn with at `pixelRatio`, kept within `largestSide`
// with the page's proportions.
QSize pictureBox(QSize shown, double pixelRatio, int largestSide);

} // namespace manualPdfGeometry
