#include "ui/Kit/SymbolLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

#include "ui/Kit/TessarineSymbols.h"

SymbolLabel::SymbolLabel(const QString& text, const QString& symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol), image_(new QLabel(this)), text_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    image_->setAlignment(Qt::AlignCenter);
    image_->setAccessibleName(QString());
    text_->setTextFormat(Qt::PlainText);
    text_->setText(text);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(image_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    setAccessibleName(text);
    refresh();
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    refresh();
}

void SymbolLabel::setColour(std::optional<QColor> colour) {
    colour_ = std::move(colour);
    QPalette palette = this->palette();
    if (colour_) {
        palette.setColor(QPalette::WindowText, *colour_);
        setPalette(palette);
    } else {
        setPalette(QPalette());
    }
    refresh();
}

void SymbolLabel::setSecondaryStyle(bool secondary) {
    const QPalette::ColorRole role = secondary ? QPalette::PlaceholderText : QPalette::WindowText;
    setForegroundRole(role);
    text_->setForegroundRole(role);
    refresh();
}

QColor SymbolLabel::shownColour() const {
    return colour_ ? *colour_ : palette().color(text_->foregroundRole());
}

void SymbolLabel::setWordWrap(bool wrap) {
    text_->setWordWrap(wrap);
}

void SymbolLabel::setTextAlignment(Qt::Alignment alignment) {
    text_->setAlignment(alignment);
}

void SymbolLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QWidget::changeEvent(event);
}

void SymbolLabel::refresh() {
    // A symbol is about as tall as the line of text it stands beside.
    const int size = std::max(8, static_cast<int>(std::lround(QFontMetricsF(font()).height() * 0.95)));
    image_->setFixedSize(size, QFontMetrics(font()).height());
    image_->setPixmap(TessarineSymbols::pixmap(symbol_, size, shownColour(), devicePixelRatioF()));
    image_->setVisible(!symbol_.isEmpty());
}
