/*
 * Converts between the scene's fixed canvas and the view: fitting() yields a scale and a centring
 * offset, which point() and map() then apply.
 */
#include "ui/SystemView/SystemSceneGeometry.h"

#include <algorithm>

SystemSceneGeometry SystemSceneGeometry::fitting(QSizeF area) {
    SystemSceneGeometry geometry;
    // The tighter direction decides: 824 x 776 allows 0.5 across and 1 down, so the scale is 0.5
    // and the offset (12, 198).
    geometry.scale = std::min(std::max(area.width() - 24, 0.0) / canvasWidth,
                              std::max(area.height() - 16, 0.0) / canvasHeight);
    geometry.offset = QPointF((area.width() - canvasWidth * geometry.scale) / 2,
                              (area.height() - canvasHeight * geometry.scale) / 2);
    return geometry;
}

QPointF SystemSceneGeometry::point(const QRectF& canvas) const {
    return {offset.x() + (canvas.x() + canvas.width() / 2) * scale,
            offset.y() + (canvas.y() + canvas.height() / 2) * scale};
}

QRectF SystemSceneGeometry::map(const QRectF& canvas) const {
    const QSizeF size(canvas.width() * scale, canvas.height() * scale);
    const QPointF centre = point(canvas);
    return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()};
}

QRectF SystemSceneGeometry::towerRect(const QRectF& frame, double towerWidth) {
    // The tower is drawn 446 units wide; a manifest width of 223 gives k = 2, so x = 10 lands at
    // 1161. The width must not be zero.
    const double k = 446 / towerWidth;
    return {1141 + frame.x() * k, 209 + frame.y() * k, frame.width() * k, frame.height() * k};
}
