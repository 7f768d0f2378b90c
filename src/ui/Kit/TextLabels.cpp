/*
 * Builds plain-text labels and keeps values that change often from disturbing the layout.
 * SteadyLabel fixes its own size and lets it widen but not narrow until its font or style changes.
 * ShrinkingLabel leaves its geometry alone and chooses a smaller font while painting.
 * setTextColour keeps the requested colour as a property on the widget, from which the shown tint
 * is worked out again at each appearance change.
 */
#include "ui/Kit/TextLabels.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <cmath>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"

namespace {

// Keeps the label's real type, because QLabel::setText is not virtual: through a QLabel pointer a
// SteadyLabel would get its text without being fitted.
template <typename Label>
Label* styledLabel(Label* label, const QString& text, double size, QFont::Weight weight, TextStyle style) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    tsFont(label, size, weight);
    if (style == TextStyle::secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

} // namespace

QLabel* makeTextLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                      QWidget* parent) {
    return styledLabel(new QLabel(parent), text, size, weight, style);
}

SteadyLabel* makeSteadyLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                             QWidget* parent) {
    return styledLabel(new SteadyLabel(QString(), parent), text, size, weight, style);
}

SteadyLabel::SteadyLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // An empty text equals what the label already holds, so setText returns early and no size is
    // fixed until a text, font or style change arrives.
    setText(text);
}

void SteadyLabel::setText(const QString& text) {
    if (text == this->text()) {
        return;
    }
    // A label of fixed size tells its layout nothing when its text changes.
    QLabel::setText(text);
    fit(false);
}

void SteadyLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Widths measured in the old font or style say nothing about the new one, so they are
        // dropped.
        fit(true);
    }
}

void SteadyLabel::fit(bool anew) {
    const QSize needed = QLabel::sizeHint();
    // Texts 30, 42 and 35 wide leave the label at 42; a font change while the last one is shown
    // starts again from that text's new width.
    widest_ = anew ? needed.width() : std::max(widest_, needed.width());
    const QSize fixed(widest_, needed.height());
    if (minimumSize() != fixed || maximumSize() != fixed) {
        setFixedSize(fixed);
    }
}

namespace {

constexpr const char* textColourProperty = "tessarineTextColour";

// Works from the stored colour, not from the palette, so a tint is not tinted again. A palette
// that already shows the result is left untouched.
void applyTextColour(QWidget* label) {
    const QColor shown = TessarinePalette::textTint(label->property(textColourProperty).value<QColor>());
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == shown && palette.color(QPalette::Text) == shown) {
        return;
    }
    palette.setColor(QPalette::WindowText, shown);
    palette.setColor(QPalette::Text, shown);
    label->setPalette(palette);
}

} // namespace

void setTextColour(QWidget* label, const QColor& colour) {
    // Has to be read before the property is set. It limits the registration below to the first
    // call, so later calls do not pile up callbacks.
    const bool following = label->property(textColourProperty).isValid();
    label->setProperty(textColourProperty, colour);
    applyTextColour(label);
    if (!following) {
        followAppearance(label, [label] { applyTextColour(label); });
    }
}

ShrinkingLabel::ShrinkingLabel(const QString& text, double minimumScaleFactor, QWidget* parent)
    : QWidget(parent), text_(text), minimumScaleFactor_(minimumScaleFactor) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void ShrinkingLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    update();
}

QSize ShrinkingLabel::sizeHint() const {
    return minimumSizeHint();
}

QSize ShrinkingLabel::minimumSizeHint() const {
    // As narrow as a few shrunk digits, so it never widens its card beyond what is offered; one line
    // of the full font high.
    QFont smallest = font();
    smallest.setPixelSize(
        std::max(1, static_cast<int>(std::floor(QFontInfo(font()).pixelSize() * minimumScaleFactor_))));
    return QSize(std::min(QFontMetrics(smallest).horizontalAdvance(QStringLiteral("0000")), 40),
                 QFontMetrics(font()).height());
}

QFont ShrinkingLabel::fittingFont() const {
    QFont candidate = font();
    // QFontInfo gives a pixel size even for a font that was set in points, where
    // QFont::pixelSize() is -1.
    const int full = QFontInfo(font()).pixelSize();
    const int smallest = std::max(1, static_cast<int>(std::ceil(full * minimumScaleFactor_)));
    // With a full size of 13 and a factor of 0.6 the limit is 7.8 rounded up, so sizes 13 down to
    // 8 are tried and the first that fits wins.
    for (int size = full; size >= smallest; --size) {
        candidate.setPixelSize(size);
        if (QFontMetrics(candidate).horizontalAdvance(text_) <= contentsRect().width()) {
            return candidate;
        }
    }
    // Nothing fitted: the text stays too wide at this size and paintEvent shortens it with an
    // ellipsis.
    candidate.setPixelSize(smallest);
    return candidate;
}

int ShrinkingLabel::shownPixelSize() const {
    return QFontInfo(fittingFont()).pixelSize();
}

void ShrinkingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The font is worked out at each paint, so a resized label needs no other handling.
    painter.setFont(fittingFont());
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = painter.fontMetrics().elidedText(text_, Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                     shown);
}
