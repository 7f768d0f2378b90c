#include "ui/Kit/SymbolImage.h"

#include <QEvent>

#include "ui/Kit/TessarineSymbols.h"

SymbolImage::SymbolImage(const QString& symbol, QWidget* parent) : QLabel(parent), symbol_(symbol) {
    setAlignment(Qt::AlignCenter);
    setAccessibleName(QString());
}

void SymbolImage::setSymbol(const QString& symbol) {
    if (symbol == symbol_) {
        return;
    }
    symbol_ = symbol;
    refresh();
}

void SymbolImage::setColour(std::optional<QColor> colour) {
    if (colour == colour_) {
        return;
    }
    colour_ = std::move(colour);
    refresh();
}

QColor SymbolImage::shownColour() const {
    return colour_ ? *colour_ : palette().color(foregroundRole());
}

bool SymbolImage::event(QEvent* event) {
    if (event->type() != QEvent::Polish) {
        return QLabel::event(event);
    }
    // The polish may settle the font and palette (each a change event of its own); the picture is
    // drawn once, after it, in the font and palette the symbol is shown with from here on.
    polishing_ = true;
    const bool handled = QLabel::event(event);
    polishing_ = false;
    refresh();
    return handled;
}

void SymbolImage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        refresh();
    }
    QLabel::changeEvent(event);
}

void SymbolImage::refresh() {
    // Until it is polished nothing measures or shows the picture; the polish draws it.
    if (polishing_ || !testAttribute(Qt::WA_WState_Polished)) {
        return;
    }
    // As large as the font's letters, in a box as tall as one line of it.
    const int size = QFontInfo(font()).pixelSize();
    setPixmap(TessarineSymbols::pixmap(symbol_, size, shownColour(), devicePixelRatioF()));
    setMinimumHeight(QFontMetrics(font()).height());
    ++pictures_;
}
