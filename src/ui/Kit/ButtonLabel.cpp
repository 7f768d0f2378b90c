/*
 * Measures and paints a button label with the same font, text and symbol width, so that the size a
 * button reserves matches what is drawn. The text wraps once the content is narrower than
 * oneLineWidth().
 */
#include "ui/Kit/ButtonLabel.h"

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <algorithm>
#include <limits>

namespace {
constexpr int symbolSpacing = 5;
// Large enough not to limit the height, yet far enough below the integer maximum for sums on the
// rectangle.
constexpr int unbounded = std::numeric_limits<int>::max() / 4;
} // namespace

ButtonLabel::ButtonLabel(QFont font, QString text, bool hasSymbol)
    : font_(std::move(font)), text_(std::move(text)), hasSymbol_(hasSymbol) {}

int ButtonLabel::lineHeight() const {
    return QFontMetrics(font_).height();
}

int ButtonLabel::symbolWidth() const {
    return hasSymbol_ ? lineHeight() + symbolSpacing : 0;
}

int ButtonLabel::oneLineWidth() const {
    // With a line height of 16 and a text 40 wide, a label with a symbol needs 16 + 5 + 40 + 1 =
    // 62.
    return symbolWidth() + QFontMetrics(font_).horizontalAdvance(text_) + 1;
}

int ButtonLabel::narrowestWidth() const {
    const QFontMetrics metrics(font_);
    int widest = 0;
    for (const QString& word : text_.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return symbolWidth() + widest + 1;
}

int ButtonLabel::heightAt(int width) const {
    // A width smaller than the symbol still leaves one pixel to wrap in.
    const int textWidth = std::max(1, width - symbolWidth());
    const QRect needed =
        QFontMetrics(font_).boundingRect(QRect(0, 0, textWidth, unbounded), Qt::TextWordWrap, text_);
    return std::max(lineHeight(), needed.height());
}

void ButtonLabel::paint(QPainter& painter, const QRect& content, const QPixmap& symbol, const QColor& colour,
                        Qt::Alignment alignment) const {
    const bool oneLine = oneLineWidth() <= content.width();
    const int total = oneLine ? oneLineWidth() : content.width();
    int x = content.left();
    if (oneLine && (alignment & Qt::AlignHCenter)) {
        // A label 62 wide in a content of 100 moves right by 19.
        x += std::max(0, (content.width() - total) / 2);
    }
    const int firstLineTop = oneLine ? content.top() + (content.height() - lineHeight()) / 2 : content.top();
    if (hasSymbol_ && !symbol.isNull()) {
        const int size = lineHeight();
        painter.drawPixmap(QRect(x, firstLineTop, size, size), symbol);
    }
    // The symbol's room is kept even when its pixmap is null. The font and pen set below stay on
    // the caller's painter.
    x += symbolWidth();
    painter.setFont(font_);
    painter.setPen(colour);
    // QRect::right() is left + width - 1, hence the added 1 here and for the bottom.
    const QRect textRect(x, firstLineTop, content.right() - x + 1, content.bottom() - firstLineTop + 1);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}
