/*
 * Puts a transparent button over one area of the scene and paints nothing except the outline it
 * was last given. Hover and focus events go to the base button first, then out as signals carrying
 * the area's id. The widget never picks its own outline: the receiver of those signals works it
 * out and hands it back through setOutline, which repaints only on a real change.
 */
#include "ui/SystemView/SystemHotspot.h"

#include <QPainter>
#include <QPainterPath>

SystemHotspot::SystemHotspot(systemScene::Area area, QWidget* parent)
    : QAbstractButton(parent), area_(std::move(area)), outline_(systemScene::outline(false, false, false)) {
    setObjectName(QStringLiteral("system-") + area_.id);
    setAccessibleName(area_.title);
    setToolTip(area_.help);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void SystemHotspot::setOutline(const systemScene::Outline& outline) {
    if (outline == outline_) {
        return;
    }
    outline_ = outline;
    update();
}

void SystemHotspot::paintEvent(QPaintEvent*) {
    if (outline_.colour.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(outline_.colour, outline_.width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (outline_.dashed) {
        // Dash lengths count in pen widths, so dividing by the width keeps dashes 4 long with gaps
        // of 3 at any width.
        pen.setDashPattern({4.0 / outline_.width, 3.0 / outline_.width});
    }
    painter.setPen(pen);
    // A stroke is centred on its path; the inset of half a width keeps it from being clipped at
    // the widget's edge.
    const qreal half = outline_.width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 5, 5);
}

void SystemHotspot::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    emit hoverChanged(area_.id, true);
}

void SystemHotspot::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    emit hoverChanged(area_.id, false);
}

void SystemHotspot::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    emit focusChanged(area_.id, true);
}

void SystemHotspot::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    emit focusChanged(area_.id, false);
}
