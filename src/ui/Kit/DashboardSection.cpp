/*
 * Lays out a section card as an outer column holding two inner ones: a header with the title and
 * optional detail, then a body that starts empty. The header is settled when the constructor
 * returns, while the body takes widgets at any time and stacks them in the order they are added.
 */
#include "ui/Kit/DashboardSection.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

DashboardSection::DashboardSection(const QString& eyebrow, const QString& title,
                                   std::optional<QString> detail, QWidget* parent)
    : CardFrame({10, TessarinePalette::panelMuted, TessarinePalette::border, 1, BorderPlacement::onOutline},
                parent),
      eyebrow_(eyebrow), title_(new SymbolLabel(title, TessarineSymbols::symbol(title), this)),
      content_(new QVBoxLayout()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(12);
    auto* header = new QVBoxLayout();
    header->setSpacing(6);
    setTextRole(title_, TextRole::headline);
    header->addWidget(title_);
    // An absent detail and an empty one end alike: no label is made and detail_ stays null.
    if (detail && !detail->isEmpty()) {
        detail_ = makeTextLabel(*detail, TextRole::callout, TextStyle::secondary, this);
        detail_->setWordWrap(true);
        header->addWidget(detail_);
    }
    stack->addLayout(header);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(12);
    // content_ was made without a parent; joining the outer layout gives it an owner.
    stack->addLayout(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void DashboardSection::addContent(QWidget* widget) {
    content_->addWidget(widget);
}
