/*
 * Reads a whole PDF into page texts and sizes, and finds the rectangles of a text run in a
 * document the caller has already opened.
 */
#include "library/pdfreader/PdfManualPages.h"

#include <QPdfDocument>
#include <QPdfSelection>

namespace library {

PdfManualPages pdfManualPages(const QString& path) {
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None) {
        return {};
    }
    PdfManualPages pages;
    const int count = document.pageCount();
    // A negative page count would turn into a huge size when cast, so it is raised to 0 first.
    pages.texts.reserve(static_cast<std::size_t>(std::max(count, 0)));
    pages.points.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int page = 0; page < count; ++page) {
        // Both lists grow together, so the same index means the same page in each.
        pages.texts.push_back(document.getAllText(page).text());
        pages.points.push_back(document.pagePointSize(page));
    }
    return pages;
}

std::vector<QRectF> pdfSelectionBounds(QPdfDocument& document, int page, int start, int length) {
    std::vector<QRectF> bounds;
    if (page < 0 || page >= document.pageCount() || length < 1) {
        return bounds;
    }
    // A run can give several polygons; each becomes its upright bounding rectangle.
    for (const QPolygonF& polygon : document.getSelectionAtIndex(page, start, length).bounds()) {
        bounds.push_back(polygon.boundingRect());
    }
    return bounds;
}

} // namespace library
