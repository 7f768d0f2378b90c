#include "ui/Kit/SecondaryCard.h"

#include <QVBoxLayout>

#include "ui/Kit/TessarinePalette.h"

namespace {

// The card takes its two colours straight from the primary style, not from named palette entries.
QColor cardFill() {
    return TessarinePalette::withOpacity(TessarinePalette::primary(), 0.035);
}

QColor cardBorder() {
    return TessarinePalette::withOpacity(TessarinePalette::primary(), 0.07);
}

} // namespace

SecondaryCard::SecondaryCard(QWidget* parent)
    : CardFrame({10, cardFill, cardBorder, 1, BorderPlacement::inside}, parent),
      stack_(new QVBoxLayout(this)) {
    stack_->setContentsMargins(14, 14, 14, 14);
    stack_->setSpacing(12);
    // Rows start at the leading edge by their own width rules (buttons keep to their label, texts fill
    // the card and wrap in it). No alignment of the whole stack: that would size it by its one-line
    // hint and cut wrapped texts short.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SecondaryCard::addContent(QWidget* widget) {
    stack_->addWidget(widget);
}
