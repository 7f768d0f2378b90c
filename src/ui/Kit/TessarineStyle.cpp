#include "ui/Kit/TessarineStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/ScrollBarLook.h"

TessarineStyle::TessarineStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TessarineStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_ButtonIconSize:
    case PM_SmallIconSize:
    case PM_TabBarIconSize:
    case PM_ToolBarIconSize:
    case PM_ListViewIconSize: {
        // The side at the normal text size. Asked without the widget: Fusion derives some of these
        // from the small icon size through this style, which would scale them twice.
        const int base = QProxyStyle::pixelMetric(metric, option, nullptr);
        return widget ? symbolSide(widget, base) : base;
    }
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void TessarineStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* painter, const QWidget* widget) const {
    if (control == CC_ScrollBar && painter) {
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            drawScrollBar(*bar, *painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

namespace {

// A small filled triangle pointing the way its button scrolls, centred in button.
void drawArrow(QPainter& painter, const QRect& button, Qt::ArrowType direction, const QColor& colour) {
    const qreal side = std::max<qreal>(4, std::min(button.width(), button.height()) * 0.4);
    const QPointF centre = QRectF(button).center();
    const qreal half = side / 2;
    const qreal depth = side * 0.3; // from the centre to the point and to the base
    QPolygonF triangle;
    switch (direction) {
    case Qt::UpArrow:
        triangle << QPointF(centre.x() - half, centre.y() + depth)
                 << QPointF(centre.x() + half, centre.y() + depth) << QPointF(centre.x(), centre.y() - depth);
        break;
    case Qt::DownArrow:
        triangle << QPointF(centre.x() - half, centre.y() - depth)
                 << QPointF(centre.x() + half, centre.y() - depth) << QPointF(centre.x(), centre.y() + depth);
        break;
    case Qt::LeftArrow:
        triangle << QPointF(centre.x() + depth, centre.y() - half)
                 << QPointF(centre.x() + depth, centre.y() + half) << QPointF(centre.x() - depth, centre.y());
        break;
    default:
        triangle << QPointF(centre.x() - depth, centre.y() - half)
                 << QPointF(centre.x() - depth, centre.y() + half) << QPointF(centre.x() + depth, centre.y());
        break;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(triangle);
    painter.restore();
}

} // namespace

void TessarineStyle::drawScrollBar(const QStyleOptionSlider& bar, QPainter& painter,
                                   const QWidget* widget) const {
    using scrollBarLook::Handle;
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const bool enabled = (bar.state & State_Enabled) != 0;
    const bool sunken = (bar.state & State_Sunken) != 0;
    const auto active = [&bar](SubControl part) { return (bar.activeSubControls & part) != 0; };
    Handle handle = Handle::idle;
    if (sunken && active(SC_ScrollBarSlider)) {
        handle = Handle::pressed;
    } else if ((bar.state & State_MouseOver) && active(SC_ScrollBarSlider)) {
        handle = Handle::hovered;
    }
    const scrollBarLook::Colours look = scrollBarLook::colours(bar.palette, handle, enabled);

    // The whole bar is the groove's colour, with a line along the side next to the content.
    painter.fillRect(bar.rect, look.groove);
    if (horizontal) {
        painter.fillRect(QRect(bar.rect.left(), bar.rect.top(), bar.rect.width(), 1), look.edge);
    } else {
        const int x = bar.direction == Qt::RightToLeft ? bar.rect.right() : bar.rect.left();
        painter.fillRect(QRect(x, bar.rect.top(), 1, bar.rect.height()), look.edge);
    }

    // The arrow buttons, shaded while pressed.
    const auto button = [&](SubControl part, Qt::ArrowType direction) {
        if (!(bar.subControls & part)) {
            return;
        }
        const QRect place = proxy()->subControlRect(CC_ScrollBar, &bar, part, widget);
        if (place.isEmpty()) {
            return;
        }
        if (sunken && active(part)) {
            painter.fillRect(place.adjusted(horizontal ? 0 : 1, horizontal ? 1 : 0, 0, 0),
                             look.pressedButton);
        }
        drawArrow(painter, place, direction, look.arrow);
    };
    const bool mirrored = bar.direction == Qt::RightToLeft;
    button(SC_ScrollBarSubLine, horizontal ? (mirrored ? Qt::RightArrow : Qt::LeftArrow) : Qt::UpArrow);
    button(SC_ScrollBarAddLine, horizontal ? (mirrored ? Qt::LeftArrow : Qt::RightArrow) : Qt::DownArrow);

    // The handle: a rounded bar inset from the groove's sides, drawn from its kept corners. A bar
    // with nothing to scroll shows none.
    if (!(bar.subControls & SC_ScrollBarSlider) || bar.maximum <= bar.minimum) {
        return;
    }
    const QRect slider = proxy()->subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget);
    const int thickness = horizontal ? slider.height() : slider.width();
    const int inset = std::max(2, thickness / 5);
    // Clear of the edge line (at the top, or on the side next to the content).
    QRect shape;
    if (horizontal) {
        shape = slider.adjusted(1, inset + 1, -1, -inset);
    } else if (bar.direction == Qt::RightToLeft) {
        shape = slider.adjusted(inset, 1, -inset - 1, -1);
    } else {
        shape = slider.adjusted(inset + 1, 1, -inset, -1);
    }
    const int narrow = std::min(shape.width(), shape.height());
    if (narrow <= 0) {
        return;
    }
    CardLook handleLook;
    // As round as lets the kept corners (radius and a pixel each) leave a middle row and column.
    handleLook.radius = std::clamp((narrow - 1) / 2 - 1, 1, 4);
    handleLook.fill = look.handle;
    handleLook.border = Qt::transparent;
    handleLook.lineWidth = 0;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    painter.save();
    painter.translate(shape.topLeft());
    handle_.draw(painter, shape.size(), ratio, handleLook);
    painter.restore();
}
