/*
 * Draws a line by fixing the widget at one pixel across, letting it expand along its length and
 * filling its whole rectangle.
 */
#include "ui/Kit/Divider.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), orientation_(orientation) {
    setObjectName(QStringLiteral("tessarine-divider"));
    if (orientation_ == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString());
}

QSize Divider::sizeHint() const {
    // The length is only a preference: the expanding policy lets a layout stretch the line beyond
    // 1 or 22.
    return orientation_ == Qt::Horizontal ? QSize(1, 1) : QSize(1, 22);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
}
