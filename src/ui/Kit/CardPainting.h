#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <functional>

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

// A picture drawn once and kept while its size and pixel ratio stay the same, until its owner drops
// it because what it shows changed. Qt's raster engine fills a tall antialiased or translucent shape
// in parallel on the global thread pool and waits for it, so a shape painted afresh on every frame
// (under text that changes, or while a list scrolls) makes each frame wait for other threads to get a
// processor; drawing the kept picture is a plain copy of the area repainted.
class KeptPicture {
  public:
    using Draw = std::function<void(QPainter&)>;

    // The picture of size (in device-independent pixels) at ratio. When none is kept for them, draw
    // paints it anew on a transparent picture, in device-independent pixels. Null for an empty size.
    const QPixmap& of(QSize size, qreal ratio, const Draw& draw);
    // Drops the kept picture: the next of() draws it again (what it shows changed, or a hidden
    // widget need not hold its memory).
    void release();
    bool holdsPicture() const { return !picture_.isNull(); }

  private:
    QPixmap picture_;
    QSize size_;
    qreal ratio_ = 0;
};

// A card (paintCard) drawn once into a kept picture and drawn from it on each paint.
//
// The kept picture is small: the four corners and one row and column between them, as far as the
// curve, the border line and their antialiasing reach. A card's straight edges and its inside are
// the same colour all along, so a card of any size is put together from the corners as they are and
// the edges and inside stretched, the same pixels as the card drawn whole (Qt's own drawing of a
// whole card varies by one level where a curve meets an edge, from one size to the next). A card
// then draws nothing new when it changes size, and a page of large cards allocates and fills no
// full-size pictures when it first shows. At a fractional pixel ratio, or for a card smaller than
// its corners, the whole card is drawn into the picture instead.
class CardPicture {
  public:
    // Draws the card of size (in device-independent pixels) at the painter's origin, at ratio
    // device pixels per point; the picture is drawn again when the ratio, the look or (for a
    // picture of the whole card) the size differs from the kept one's.
    void draw(QPainter& painter, QSize size, qreal ratio, const CardLook& look);
    // Drops the kept picture (a hidden card need not hold its memory).
    void release() { picture_.release(); }
    bool holdsPicture() const { return picture_.holdsPicture(); }
    // Whether the kept picture is the card's corners rather than the whole card.
    bool isSliced() const { return sliced_; }

  private:
    KeptPicture picture_;
    CardLook look_;
    bool sliced_ = false;
};
