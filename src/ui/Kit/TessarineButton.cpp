/*
 * Draws a push button by hand: fill, border, pressed shade and focus ring, then symbol and label.
 * Font, padding and corner radius depend on the control size and are worked out at each use, and
 * the size hints and the painting share them, so the room asked for fits what is drawn. A one-line
 * label is laid out here; a wrapping one is measured and painted by ButtonLabel. Changes that
 * affect the size call updateGeometry(), so the layout asks for the hints again.
 */
#include "ui/Kit/TessarineButton.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"

using TessarinePalette::withOpacity;

namespace {

constexpr int symbolSpacing = 5;

} // namespace

TessarineButton::TessarineButton(const QString& title, QWidget* parent)
    : TessarineButton(title, QString(), parent) {}

TessarineButton::TessarineButton(const QString& title, const QString& symbol, QWidget* parent)
    : QPushButton(title, parent), symbol_(symbol) {
    setAccessibleName(QString(title).remove(QLatin1Char('&')));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

// Without a fill, backgroundColour() falls back to a faint tint of the primary colour.
void TessarineButton::setFill(std::optional<QColor> fill) {
    fill_ = std::move(fill);
    update();
}

void TessarineButton::setRole(ButtonRole role) {
    role_ = role;
    update();
}

void TessarineButton::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void TessarineButton::setWrapsLabel(bool wraps) {
    wraps_ = wraps;
    // At most as wide as its one-line label, narrower when the column is; as tall as its lines.
    QSizePolicy policy(wraps ? QSizePolicy::Maximum : QSizePolicy::Fixed,
                       wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    updateGeometry();
}

// Built anew from the current font and text at each call, so there is no cached label to keep up
// to date. The doubled ampersand of a button text becomes the single one that is shown.
ButtonLabel TessarineButton::label() const {
    return ButtonLabel(labelFont(), QString(text()).replace(QLatin1String("&&"), QLatin1String("&")),
                       !symbol_.isEmpty());
}

bool TessarineButton::isCompact() const {
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument.
    return ::isCompact(controlSize(this));
}

QFont TessarineButton::labelFont() const {
    return roleFont(isCompact() ? TextRole::subheadline : TextRole::body, textScale(this),
                    FontDesign::standard, QFont::Medium);
}

QColor TessarineButton::labelColour() const {
    return role_ == ButtonRole::destructive ? TessarinePalette::textTint(TessarinePalette::red())
                                            : TessarinePalette::primary();
}

QColor TessarineButton::backgroundColour() const {
    return fill_ ? *fill_ : withOpacity(TessarinePalette::primary(), 0.065);
}

QMargins TessarineButton::padding() const {
    return isCompact() ? QMargins(7, 2, 7, 2) : QMargins(10, 4, 10, 4);
}

qreal TessarineButton::cornerRadius() const {
    return isCompact() ? 5 : 6;
}

QSize TessarineButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    const QString shown = QString(text()).replace(QLatin1String("&&"), QLatin1String("&"));
    // For a regular button with a symbol, a text 60.2 wide and a font 16.4 high: 61 + 1 for the
    // text, 17 + 5 for the symbol and its gap, 20 for padding, so 104 wide; the height is 17 + 8 =
    // 25.
    qreal width = std::ceil(metrics.horizontalAdvance(shown)) + 1;
    if (!symbol_.isEmpty()) {
        width += std::ceil(metrics.height()) + symbolSpacing;
    }
    const QMargins pad = padding();
    return QSize(static_cast<int>(width) + pad.left() + pad.right(),
                 static_cast<int>(std::ceil(metrics.height())) + pad.top() + pad.bottom());
}

QSize TessarineButton::minimumSizeHint() const {
    if (!wraps_) {
        return sizeHint();
    }
    const QMargins pad = padding();
    // The width may shrink to the narrowest the label can wrap to, but the height never goes below
    // one line.
    return QSize(label().narrowestWidth() + pad.left() + pad.right(), sizeHint().height());
}

int TessarineButton::heightForWidth(int width) const {
    const QMargins pad = padding();
    // The label wraps in the width left inside the padding, so the padding comes off before
    // measuring and its vertical part goes back on after.
    return label().heightAt(width - pad.left() - pad.right()) + pad.top() + pad.bottom();
}

void TessarineButton::textScaleChanged(double) {
    updateGeometry();
    update();
}

bool TessarineButton::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        // The font depends on the text scale and control size looked up for this widget, which can
        // differ under a new parent, so an earlier size hint may no longer hold.
        updateGeometry();
    }
    return QPushButton::event(event);
}

// Clicks count only inside the rounded shape: with a radius of 6, the point (0, 0) lies outside
// it.
bool TessarineButton::hitButton(const QPoint& position) const {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius(), cornerRadius());
    return shape.contains(position);
}

void TessarineButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.4);
    }
    // Half a pixel in from each side, a border 1 wide covers whole pixels (0 to 1 at the left
    // edge) instead of being blurred over two or cut off.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius(), cornerRadius());
    painter.fillPath(shape, backgroundColour());
    painter.strokePath(shape, QPen(TessarinePalette::border(), 1));
    if (isDown()) {
        // Laid over the fill and border, so pressing darkens any fill colour without a second
        // colour for it.
        painter.fillPath(shape, QColor(0, 0, 0, static_cast<int>(0.18 * 255)));
    }
    if (hasFocus()) {
        painter.strokePath(shape, QPen(withOpacity(TessarinePalette::blue(), 0.6), 2));
    }

    const QRect content = rect().marginsRemoved(padding());
    if (wraps_) {
        const ButtonLabel shown = label();
        const QPixmap symbol =
            symbol_.isEmpty()
                ? QPixmap()
                : TessarineSymbols::pixmap(symbol_, shown.lineHeight(), labelColour(), devicePixelRatioF());
        shown.paint(painter, content, symbol, labelColour(), Qt::AlignHCenter);
        return;
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QString shown = QString(text()).replace(QLatin1String("&&"), QLatin1String("&"));
    const QColor colour = labelColour();
    const int symbolSize = symbol_.isEmpty() ? 0 : static_cast<int>(std::ceil(metrics.height()));
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(shown)));
    const int total = symbolSize + (symbolSize ? symbolSpacing : 0) + textWidth;
    // Centres symbol and text as one block: with 100 of room and a total of 83 it starts 8 in.
    // When the block is too wide the offset stays at 0, so the start remains visible and the end
    // is elided.
    int x = content.left() + std::max(0, (content.width() - total) / 2);
    if (symbolSize) {
        const QPixmap image = TessarineSymbols::pixmap(symbol_, symbolSize, colour, devicePixelRatioF());
        painter.drawPixmap(x, content.top() + (content.height() - symbolSize) / 2, image);
        x += symbolSize + symbolSpacing;
    }
    painter.setFont(font);
    painter.setPen(colour);
    // QRect::right() is left + width - 1, so the + 1 gives the text all the room that remains.
    const QRect textRect(x, content.top(), content.right() - x + 1, content.height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(shown, Qt::ElideRight, textRect.width()));
}
