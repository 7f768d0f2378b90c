#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The System scene's canvas (1600 x 760 units) fitted into the scene area: scale and offset, and the
// canvas rectangles of its fixed parts.
struct SystemSceneGeometry {
    static constexpr double canvasWidth = 1600;
    static constexpr double canvasHeight = 760;

    double scale = 0;
    QPointF offset;

    // s = min(max(W - 24, 0) / 1600, max(H - 16, 0) / 760), the canvas centred in W x H.
    static SystemSceneGeometry fitting(QSizeF area);
    // The view rectangle of a canvas rectangle: its size scaled, its centre at point().
    QRectF map(const QRectF& canvas) const;
    QPointF point(const QRectF& canvas) const;
    // A manifest frame in canvas units: (1141 + x k, 209 + y k, w k, h k) with k = 446 / tower width.
    static QRectF towerRect(const QRectF& frame, double towerWidth);

    static QRectF softwareLibrary() { return {453, 4, 620, 310}; }
    static QRectF keyboardTarget() { return {382, 347, 766, 277}; }
    static QRectF printer() { return {56, 335, 320, 187.17}; }
    static QRectF tower() { return {1141, 209, 446, 396.44}; }
    static QRectF serialCable() { return {66, 594, 285, 132.32}; }
    // Centred under the keyboard: (716, 650, 98, 84.525).
    static QRectF help() { return {keyboardTarget().center().x() - 49, 650, 98, 84.525}; }
    // The keyboard inset by 14 across and 16 down: (396, 363, 738, 245).
    static QRectF midiHotspot() { return keyboardTarget().adjusted(14, 16, -14, -16); }
    static QRectF libraryAction() { return {470, 38, 585, 236}; }
};
