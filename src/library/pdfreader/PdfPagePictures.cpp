/*
 * Draws the requested pages of an open document as opaque pictures scaled to fit a box.
 */
#include "library/pdfreader/PdfPagePictures.h"

#include <QPainter>
#include <QPdfDocument>

namespace library {

std::vector<PdfPagePicture> pdfPagePictures(QPdfDocument& document, const std::vector<int>& pages,
                                            QSize box) {
    std::vector<PdfPagePicture> pictures;
    for (const int page : pages) {
        if (page < 0 || page >= document.pageCount()) {
            continue;
        }
        const QSizeF points = document.pagePointSize(page);
        if (points.isEmpty()) {
            continue;
        }
        // A page of 612 by 792 points in a box of 800 by 800 becomes 618 by 800. A page of 1000 by
        // 1 in a box 200 wide would round to height 0, so each side is kept at 1 or more.
        const QSize size = points.scaled(QSizeF(box), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        painter.drawImage(0, 0, document.render(page, size));
        painter.end();
        // The page number goes with the picture, since skipped pages make the result shorter than
        // the request.
        pictures.push_back({page, std::move(picture)});
    }
    return pictures;
}

} // namespace library
