/*
 * Draws a page's SVG picture into a label at the screen's pixel density. setPage() stores the page
 * and render() does the rest, ending either in a shown label of fixed size or in a cleared, hidden
 * one.
 */
#include "ui/MainWindow/PageBadge.h"

#include "ui/MainWindow/MainWindowIdentifiers.h"
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

PageBadge::PageBadge(QWidget* parent) : QLabel(parent) {
    setObjectName(mainWindowId::pageBadge);
}

QString PageBadge::resourcePath(TessarinePage page) {
    const QString path = QStringLiteral(":/tessarine/badges/%1.svg").arg(TessarinePages::badge(page));
    return QFile::exists(path) ? path : QString();
}

void PageBadge::setPage(TessarinePage page) {
    page_ = page;
    render();
}

void PageBadge::render() {
    if (!page_) {
        return;
    }
    const QString path = resourcePath(*page_);
    QSvgRenderer renderer(path);
    if (path.isEmpty() || !renderer.isValid()) {
        clear();
        hide();
        return;
    }
    // Scaling also enlarges: both 200 x 72 and 50 x 18 come out as 100 x 36.
    const QSizeF size = QSizeF(renderer.defaultSize()).scaled(largestSize, Qt::KeepAspectRatio);
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels, 200 x 72 for a 100 x 36 picture at ratio 2, while the
    // painter works in logical units.
    QPixmap picture((size * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    painter.end();
    setPixmap(picture);
    setFixedSize(size.toSize());
    setAccessibleName(QStringLiteral("Tessarine ") + TessarinePages::title(*page_));
    show();
}
