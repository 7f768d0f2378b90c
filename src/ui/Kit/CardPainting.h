#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>

class QPainter;

// Where a card's border line lies: centred on the outline, or wholly inside the shape.
enum class BorderPlacement { onOutline, inside };

// Fills a rounded rectangle of radius with fill and strokes its border of lineWidth in borderColour.
void paintCard(QPainter& painter, const QRectF& bounds, qreal radius, const QColor& fill,
               const QColor& borderColour, qreal lineWidth, BorderPlacement placement);

// How a card looks: its corner radius, fill, border line and where the line lies. Colour is a
// QColor for a card about to be drawn, or a function that reads the colour when the card paints.
template <typename Colour> struct CardLookOf {
    qreal radius = 10;
    Colour fill;
    Colour border;
    qreal lineWidth = 1;
    BorderPlacement placement = BorderPlacement::inside;

    bool operator==(const CardLookOf&) const = default;
};
using CardLook = CardLookOf<QColor>;

// A card drawn once and kept while its size, pixel ratio and look stay the same. Qt's raster engine
// fills a tall antialiased or translucent shape in parallel on the global thread pool and waits for
// it, so a card painted afresh under every change of the text it holds makes each frame wait for
// other threads to get a processor; drawing the kept picture is a plain copy of the area repainted.
class CardPicture {
  public:
    // The picture of a card of size (in device-independent pixels) at ratio, drawn when any of
    // them differs from the kept one.
    const QPixmap& of(QSize size, qreal ratio, const CardLook& look);
    // Drops the kept picture (a hidden card need not hold its memory).
    void release();
    bool holdsPicture() const { return !picture_.isNull(); }

  private:
    QPixmap picture_;
    QSize size_;
    qreal ratio_ = 0;
    CardLook look_;
};
