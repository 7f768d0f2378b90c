/*
 * Resolves the style's colour functions at each paint and passes the plain colours to the kept
 * picture, which redraws itself when they differ from the last ones.
 */
#include "ui/Kit/CardFrame.h"

#include <QPainter>

CardFrame::CardFrame(Style style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void CardFrame::setCardStyle(Style style) {
    style_ = std::move(style);
    update();
}

QColor CardFrame::fillColour() const {
    // Calling an empty std::function would throw, so an unset source means transparent.
    return style_.fill ? style_.fill() : QColor(Qt::transparent);
}

QColor CardFrame::borderColour() const {
    return style_.border ? style_.border() : QColor(Qt::transparent);
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    picture_.draw(painter, size(), devicePixelRatioF(),
                  {style_.radius, fillColour(), borderColour(), style_.lineWidth, style_.placement});
}

void CardFrame::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Frees the pixmap while hidden; the next paint draws it again.
    picture_.release();
}
