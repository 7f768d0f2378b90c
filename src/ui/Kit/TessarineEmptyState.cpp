/*
 * Builds a placeholder card completely in its constructor: symbol, headline and wrapping detail
 * are created as children of the card and stacked in one vertical layout.
 */
#include "ui/Kit/TessarineEmptyState.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

TessarineEmptyState::TessarineEmptyState(const QString& symbol, const QString& title, const QString& detail,
                                         QWidget* parent)
    : CardFrame({10, TessarinePalette::panel, TessarinePalette::border, 1, BorderPlacement::inside}, parent),
      image_(new SymbolImage(symbol, this)),
      title_(makeTextLabel(title, TextRole::headline, TextStyle::primary, this)),
      detail_(makeTextLabel(detail, TextRole::callout, TextStyle::secondary, this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(10);
    // This stretch and the equal one at the end share the spare height, which keeps the group
    // vertically centred in a taller card.
    stack->addStretch(1);
    setSymbolSize(image_, SymbolSize::large);
    // image_ is declared as a QLabel pointer, so setColour needs the cast; it holds because the
    // initialiser list creates a SymbolImage.
    static_cast<SymbolImage*>(image_)->setColour(TessarinePalette::blue());
    title_->setAlignment(Qt::AlignCenter);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    stack->addWidget(image_);
    stack->addWidget(title_);
    stack->addWidget(detail_);
    stack->addStretch(1);
    setMinimumHeight(140);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
