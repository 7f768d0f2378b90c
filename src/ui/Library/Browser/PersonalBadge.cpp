/*
 * Measures and paints the badge from the same font metrics, so that the room callers reserve with
 * `size` is what `paint` fills: a lock as tall as the ascent, the gap, then the word.
 */
#include "ui/Library/Browser/PersonalBadge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWindow>

#include "ui/Kit/TessarineSymbols.h"

namespace personalBadge {

namespace {
constexpr double gap = 3;

double symbolSize(const QFontMetricsF& metrics) {
    return std::round(metrics.ascent());
}
} // namespace

QString text() {
    return QStringLiteral("Personal");
}

QSizeF size(const QFont& font) {
    const QFontMetricsF metrics(font);
    return {symbolSize(metrics) + gap + metrics.horizontalAdvance(text()), metrics.height()};
}

void paint(QPainter& painter, QPointF topLeft, const QFont& font, const QColor& ink) {
    const QFontMetricsF metrics(font);
    const int side = static_cast<int>(symbolSize(metrics));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap lock = TessarineSymbols::pixmap(QStringLiteral("lock.fill"), side, ink, ratio);
    painter.drawPixmap(QPointF(topLeft.x(), topLeft.y() + (metrics.height() - side) / 2), lock);
    painter.save();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QPointF(topLeft.x() + side + gap, topLeft.y() + metrics.ascent()), text());
    painter.restore();
}

} // namespace personalBadge
