#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Where a card's border line lies: centred on the outline, or wholly inside the shape.
enum class BorderPlacement { onOutline, inside };

// Fills a rounded rectangle of radius with fill and strokes its border of lineWidth in borderColour.
void paintCard(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& fill,
               const QColor& borderColour, qreal lineWidth, BorderPlacement placement);
