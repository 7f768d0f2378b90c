#include "ui/Kit/CardPainting.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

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
    // Drawn band by band, each band clipped to a few rows of device pixels: Qt's raster engine hands
    // a fill of more than about a hundred spans (about one per row, up to three where a shape's
    // antialiased edges are) to its thread pool and waits for it, and a picture drawn while a list
    // scrolls (a new cover on a tile) would wait for other threads to get a processor. Each band's
    // clip is whole device rows, so every row is drawn exactly once.
    constexpr int bandRows = 24;
    const QRect device(QPoint(0, 0), picture_.size());
    for (int top = 0; top < device.height(); top += bandRows) {
        painter.save();
        // The clip in device pixels; the painter's own scale for the ratio stays under it.
        painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        painter.setClipRect(QRect(0, top, device.width(), std::min(bandRows, device.height() - top)));
        painter.setWorldTransform(QTransform());
        draw(painter);
        painter.restore();
    }
    return picture_;
}

void KeptPicture::release() {
    picture_ = QPixmap();
}

namespace {

// How far from a corner the curve, its border line and their antialiasing reach, in points; past it
// the edges are straight and the same all along.
int cornerReach(const CardLook& look) {
    return static_cast<int>(std::ceil(std::max<qreal>(0, look.radius) + std::max<qreal>(0, look.lineWidth))) +
           1;
}

bool isWholeRatio(qreal ratio) {
    return ratio >= 1 && std::abs(ratio - std::round(ratio)) < 1e-9;
}

} // namespace

void CardPicture::draw(QPainter& painter, QSize size, qreal ratio, const CardLook& look) {
    const bool invisible = look.fill.alpha() == 0 && (look.border.alpha() == 0 || look.lineWidth <= 0);
    if (size.isEmpty() || invisible) {
        return;
    }
    const int corner = cornerReach(look);
    const bool sliced =
        isWholeRatio(ratio) && size.width() >= 2 * corner + 1 && size.height() >= 2 * corner + 1;
    if (!(look == look_) || sliced != sliced_) {
        look_ = look;
        sliced_ = sliced;
        picture_.release();
    }
    // The corners' picture is a card of their size, whatever the card's own size.
    const QSize drawn = sliced ? QSize(2 * corner + 1, 2 * corner + 1) : size;
    const QPixmap& picture = picture_.of(drawn, ratio, [&look, drawn](QPainter& on) {
        paintCard(on, QRectF(QPointF(0, 0), QSizeF(drawn)), look.radius, look.fill, look.border,
                  look.lineWidth, look.placement);
    });
    if (!sliced) {
        painter.drawPixmap(0, 0, picture);
        return;
    }
    // Three columns and three rows: the corners as they are, the middle column and row stretched.
    // Targets are in points, sources in the picture's device pixels.
    const int device = static_cast<int>(std::round(ratio));
    const int across[3] = {0, corner, size.width() - corner};
    const int wide[3] = {corner, size.width() - 2 * corner, corner};
    const int down[3] = {0, corner, size.height() - corner};
    const int high[3] = {corner, size.height() - 2 * corner, corner};
    const int from[3] = {0, corner * device, (corner + 1) * device};
    const int length[3] = {corner * device, device, corner * device};
    // Stretched by repeating pixels: smoothing would mix the corners into the edges.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            painter.drawPixmap(QRect(across[column], down[row], wide[column], high[row]), picture,
                               QRect(from[column], from[row], length[column], length[row]));
        }
    }
    painter.restore();
}
