/*
 * Puts a symbol picture and a plain text in one row and keeps their colours together. The text
 * takes its colour from the palette it inherits from this widget, while the picture is handed the
 * fixed colour directly, so a colour change has to reach both.
 */
#include "ui/Kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>

#include "ui/Kit/SymbolImage.h"

SymbolLabel::SymbolLabel(const QString& text, const QString& symbol, QWidget* parent)
    : QWidget(parent), image_(new SymbolImage(symbol, this)), text_(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    text_->setTextFormat(Qt::PlainText);
    text_->setText(text);
    text_->setTextInteractionFlags(Qt::NoTextInteraction);
    // The symbol takes the label's font (so its size) and stands level with the first line.
    row->addWidget(image_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // A hidden picture takes neither room nor spacing in the row, so a label without a symbol
    // starts at the leading edge.
    image_->setVisible(!symbol.isEmpty());
    setAccessibleName(text);
}

void SymbolLabel::setText(const QString& text) {
    text_->setText(text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return text_->text();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    image_->setSymbol(symbol);
    image_->setVisible(!symbol.isEmpty());
}

QString SymbolLabel::symbol() const {
    return image_->symbol();
}

void SymbolLabel::setColour(std::optional<QColor> colour) {
    colour_ = colour;
    QPalette palette = this->palette();
    if (colour_) {
        palette.setColor(QPalette::WindowText, *colour_);
        setPalette(palette);
    } else {
        // An empty palette sets nothing of its own, so the inherited colours return. Editing the
        // current palette would leave the fixed WindowText in it.
        setPalette(QPalette());
    }
    image_->setColour(colour);
}

void SymbolLabel::setSecondaryStyle(bool secondary) {
    const QPalette::ColorRole role = secondary ? QPalette::PlaceholderText : QPalette::WindowText;
    setForegroundRole(role);
    // Child widgets do not take over their parent's foreground role, so each is given it.
    text_->setForegroundRole(role);
    image_->setForegroundRole(role);
    image_->setColour(colour_);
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
