/*
 * Stacks a label with its symbol over a shrinking value inside a card frame, and gives the whole
 * card one accessible name made from both. The constructor ends in setValue, and later changes go
 * through it too, so the shown text and the accessible name change together.
 */
#include "ui/Kit/DashboardMetricBadge.h"

#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

DashboardMetricBadge::DashboardMetricBadge(const QString& label, const QString& value, QWidget* parent)
    : CardFrame({10, TessarinePalette::panel, TessarinePalette::border, 1, BorderPlacement::inside}, parent),
      label_(new SymbolLabel(label, TessarineSymbols::symbol(label), this)),
      value_(new ShrinkingLabel(value, 0.7, this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    setTextRole(label_, TextRole::subheadline);
    label_->setSecondaryStyle(true);
    label_->setWordWrap(true);
    setTextRole(value_, TextRole::headline);
    stack->addWidget(label_);
    stack->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // value_ already holds this text; the call is here for the accessible name, which reads label_
    // and so needs it built first.
    setValue(value);
}

void DashboardMetricBadge::setValue(const QString& value) {
    value_->setText(value);
    // One accessibility element that reads its label and value together.
    setAccessibleName(label_->text() + QStringLiteral(", ") + value);
}

QString DashboardMetricBadge::value() const {
    return value_->text();
}
