/*
 * Looks up SVG resources by name and renders them to pixmaps, keeping each result for later calls.
 * The static queries read the resource directly, while pixmap() goes through the cache and counts
 * a render only on a miss.
 */
#include "ui/SystemView/SystemPictures.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {
QString pathOf(const QString& name) {
    return QStringLiteral(":/tessarine/system/") + name + QStringLiteral(".svg");
}
} // namespace

bool SystemPictures::hasPicture(const QString& name) {
    return !name.isEmpty() && QFile::exists(pathOf(name));
}

QSizeF SystemPictures::naturalSize(const QString& name) {
    if (!hasPicture(name)) {
        return {};
    }
    QSvgRenderer renderer(pathOf(name));
    return renderer.viewBoxF().size();
}

QPixmap SystemPictures::pixmap(const QString& name, QSize size, qreal devicePixelRatio) {
    if (size.isEmpty() || !hasPicture(name)) {
        return {};
    }
    // The pixel ratio is part of the key, so screens of different density do not share a pixmap.
    const QString key = name + QLatin1Char('@') + QString::number(size.width()) + QLatin1Char('x') +
                        QString::number(size.height()) + QLatin1Char('@') + QString::number(devicePixelRatio);
    if (auto found = cache_.constFind(key); found != cache_.constEnd()) {
        return *found;
    }
    QSvgRenderer renderer(pathOf(name));
    const QSizeF natural = renderer.viewBoxF().size();
    QSizeF fitted = natural.scaled(QSizeF(size), Qt::KeepAspectRatio);
    // A 100 x 50 picture asked for at 60 x 60 is fitted to 60 x 30, which at ratio 2 means 120 x
    // 60 pixels. The 1 x 1 minimum keeps a very thin picture from rounding down to a null pixmap.
    QPixmap pixmap((fitted * devicePixelRatio).toSize().expandedTo(QSize(1, 1)));
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), fitted));
    painter.end();
    ++renders_;
    cache_.insert(key, pixmap);
    return pixmap;
}
