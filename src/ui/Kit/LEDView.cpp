/*
 * Draws a lamp as a filled circle with a translucent border, and leaves the glow around it to a
 * drop-shadow effect. The on state and the active colour decide every shade: fill and border are
 * worked out at each paint, while the glow's colour is stored in the effect. A change of either
 * therefore has to go through refresh(), which updates the effect and asks for a repaint.
 */
#include "ui/Kit/LEDView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include "ui/Kit/TessarinePalette.h"

using TessarinePalette::withOpacity;

LEDView::LEDView(bool isOn, const QColor& activeColor, QWidget* parent)
    : QWidget(parent), isOn_(isOn), activeColor_(activeColor), glow_(new QGraphicsDropShadowEffect(this)) {
    // With no offset the shadow lies evenly around the lamp instead of falling to one side.
    glow_->setOffset(0, 0);
    // A shadow of radius 4 spreads about as far as a blur of 8.
    glow_->setBlurRadius(8);
    setGraphicsEffect(glow_);
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void LEDView::setOn(bool isOn) {
    if (isOn_ != isOn) {
        isOn_ = isOn;
        refresh();
    }
}

void LEDView::setActiveColor(const QColor& colour) {
    activeColor_ = colour;
    refresh();
}

QColor LEDView::fillColour() const {
    return isOn_ ? activeColor_ : withOpacity(TessarinePalette::secondary(), 0.25);
}

QColor LEDView::borderColour() const {
    return isOn_ ? withOpacity(activeColor_, 0.35) : withOpacity(TessarinePalette::secondary(), 0.2);
}

QColor LEDView::glowColour() const {
    return glow_->color();
}

void LEDView::refresh() {
    // The effect stays installed while the lamp is off; a transparent colour is what hides the
    // glow.
    glow_->setColor(isOn_ ? withOpacity(activeColor_, 0.35) : QColor(Qt::transparent));
    update();
}

void LEDView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    QPainterPath disc;
    disc.addEllipse(circle);
    painter.fillPath(disc, fillColour());
    // The border lies inside the circle: a ring of up to 4 points, never more than the radius.
    const qreal line = std::min<qreal>(4, side / 2);
    // The stroke is centred on its path, so the path is inset by half the line. At side 20 the
    // line is 4 and covers radius 6 to 10; at the hinted side 8 it covers 0 to 4, tinting the
    // whole disc.
    QPainterPath ring;
    ring.addEllipse(circle.adjusted(line / 2, line / 2, -line / 2, -line / 2));
    painter.strokePath(ring, QPen(borderColour(), line));
}
