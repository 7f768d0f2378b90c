/*
 * Assembles a card from a symbol square, a value and a title, stacked from the top with spare
 * height left below. The title also serves as the key that picks the symbol. One tint colours the
 * card, the square and the symbol, and setValue() keeps the visible value and the accessible name
 * in step.
 */
#include "ui/Kit/MetricTile.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

MetricTile::MetricTile(const QString& title, const QString& value, const QColor& tint, QWidget* parent)
    : CardFrame({}, parent), tint_(tint), square_(new CardFrame({}, this)),
      icon_(new SymbolImage(TessarineSymbols::symbol(title))), value_(new ShrinkingLabel(value, 0.5)),
      title_(makeTextLabel(title, TextRole::subheadline, TextStyle::secondary)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    // The icon's square keeps its 32-point size at every scale; the symbol in it grows with the text.
    square_->setFixedSize(32, 32);
    auto* squareLayout = new QVBoxLayout(square_);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    icon_->setParent(square_);
    squareLayout->addWidget(icon_);
    setSymbolSize(icon_, SymbolSize::medium);
    // Needs the square and the icon, which the initialiser list has already made.
    setTint(tint);
    value_->setParent(this);
    setTextRole(value_, TextRole::figure);
    title_->setParent(this);
    title_->setWordWrap(true);
    stack->addWidget(square_);
    stack->addWidget(value_);
    stack->addWidget(title_);
    stack->addStretch(1);
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setValue(value);
}

void MetricTile::setValue(const QString& value) {
    // The constructor passes the text the label already holds; the check for an empty name lets
    // that first call through, so the accessible name gets set.
    if (value == value_->text() && !accessibleName().isEmpty()) {
        return;
    }
    value_->setText(value);
    // A screen reader gets title and value as one phrase, such as "Memory, 4 GB".
    setAccessibleName(title_->text() + QStringLiteral(", ") + value);
}

void MetricTile::setTint(const QColor& tint) {
    tint_ = tint;
    // The colour functions hold their own copy of the tint, so a new tint needs new card styles;
    // changing tint_ alone would leave the old colours.
    setCardStyle({10, [tint] { return TessarinePalette::withOpacity(tint, 0.045); },
                  [tint] { return TessarinePalette::withOpacity(tint, 0.16); }, 1, BorderPlacement::inside});
    square_->setCardStyle(
        {8, [tint] { return TessarinePalette::withOpacity(tint, 0.1); }, {}, 0, BorderPlacement::inside});
    icon_->setColour(tint);
}

QString MetricTile::value() const {
    return value_->text();
}
