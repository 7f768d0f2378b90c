#include "ui/Kit/CardPainting.h"

#include <QPainter>
#include <QPainterPath>

void paintCard(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& fill,
               const QColor& borderColour, qreal lineWidth, BorderPlacement placement) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A border on the outline would lose its outer half at the widget's edge: the shape keeps half a line
    // of room so the whole line shows.
    const QRectF shape = bounds.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPainterPath path;
    path.addRoundedRect(placement == BorderPlacement::inside ? bounds : shape, radius, radius);
    painter.fillPath(path, fill);
    if (lineWidth > 0 && borderColour.alpha() > 0) {
        QPainterPath line;
        const qreal lineRadius =
            std::max<qreal>(0, radius - (placement == BorderPlacement::inside ? lineWidth / 2 : 0));
        line.addRoundedRect(shape, lineRadius, lineRadius);
        painter.strokePath(line, QPen(borderColour, lineWidth));
    }
    painter.restore();
}

const QPixmap& KeptPicture::of(QSize size, qreal ratio, const Draw& draw) {
    if (!picture_.isNull() && size == size_ && ratio == ratio_) {
        return picture_;
    }
    size_ = size;
    ratio_ = ratio;
    if (size.isEmpty()) {
        picture_ = QPixmap();
        return picture_;
    }
    picture_ = QPixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                             static_cast<int>(std::ceil(size.height() * ratio))));
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    QPainter painter(&picture_);
    draw(painter);
    return picture_;
}

void KeptPicture::release() {
    picture_ = QPixmap();
}

const QPixmap& CardPicture::of(QSize size, qreal ratio, const CardLook& look) {
    if (!(look == look_)) {
        look_ = look;
        picture_.release();
    }
    const bool invisible = look.fill.alpha() == 0 && (look.border.alpha() == 0 || look.lineWidth <= 0);
    if (invisible) {
        picture_.release();
        static const QPixmap none;
        return none;
    }
    return picture_.of(size, ratio, [&look, size](QPainter& painter) {
        paintCard(painter, QRectF(QPointF(0, 0), QSizeF(size)), look.radius, look.fill, look.border,
                  look.lineWidth, look.placement);
    });
}
