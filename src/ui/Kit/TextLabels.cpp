#include "ui/Kit/TextLabels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>

#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"

QLabel* makeTextLabel(const QString& text, double size, QFont::Weight weight, TextStyle style,
                      QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    tsFont(label, size, weight);
    if (style == TextStyle::secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

namespace {

constexpr const char* textColourProperty = "tessarineTextColour";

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
    const bool following = label->property(textColourProperty).isValid();
    label->setProperty(textColourProperty, colour);
    applyTextColour(label);
    if (!following) {
        followAppearance(label, [label] { applyTextColour(label); });
    }
}

ShrinkingLabel::ShrinkingLabel(const QString& text, double minimumScaleFactor, QWidget* parent)
    : QLabel(parent), minimumScaleFactor_(minimumScaleFactor) {
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(false);
}

QSize ShrinkingLabel::minimumSizeHint() const {
    // It may become as narrow as the shrunk text, so it never widens its card beyond what is offered.
    QFont smallest = font();
    smallest.setPixelSize(
        std::max(1, static_cast<int>(std::floor(QFontInfo(font()).pixelSize() * minimumScaleFactor_))));
    const QFontMetrics metrics(smallest);
    return QSize(std::min(metrics.horizontalAdvance(text()), 40), QFontMetrics(font()).height());
}

QFont ShrinkingLabel::fittingFont() const {
    QFont candidate = font();
    const int full = QFontInfo(font()).pixelSize();
    const int smallest = std::max(1, static_cast<int>(std::ceil(full * minimumScaleFactor_)));
    for (int size = full; size >= smallest; --size) {
        candidate.setPixelSize(size);
        if (QFontMetrics(candidate).horizontalAdvance(text()) <= contentsRect().width()) {
            return candidate;
        }
    }
    candidate.setPixelSize(smallest);
    return candidate;
}

int ShrinkingLabel::shownPixelSize() const {
    return QFontInfo(fittingFont()).pixelSize();
}

void ShrinkingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fittingFont());
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = painter.fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    painter.drawText(contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine), shown);
}
