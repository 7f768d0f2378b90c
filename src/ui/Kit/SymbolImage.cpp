#include "ui/Kit/SymbolImage.h"

#include <QEvent>

#include "ui/Kit/TessarineSymbols.h"

SymbolImage::SymbolImage(const QString& symbol, QWidget* parent) : QLabel(parent), symbol_(symbol) {
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QString());
    refresh();
}

void SymbolImage::setSymbol(const QString& symbol) {
    symbol_ = symbol;
    refresh();
}

void SymbolImage::setColour(std::optional<QColor> colour) {
    colour_ = std::move(colour);
    refresh();
}

QColor SymbolImage::shownColour() const {
    return colour_ ? *colour_ : palette().color(foregroundRole());
}

void SymbolImage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QLabel::changeEvent(event);
}

void SymbolImage::refresh() {
    // As large as the font's letters, in a box as tall as one line of it.
    const int size = QFontInfo(font()).pixelSize();
    setPixmap(TessarineSymbols::pixmap(symbol_, size, shownColour(), devicePixelRatioF()));
    setMinimumHeight(QFontMetrics(font()).height());
}
