/*
 * Stacks a semibold title with its symbol above a wrapping subtitle, without outer margins, so the
 * surrounding layout decides the distance to the pane's edges.
 */
#include "ui/Kit/TessarinePaneHeader.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TextLabels.h"
#include "ui/Kit/TextRoles.h"

TessarinePaneHeader::TessarinePaneHeader(const QString& title, const QString& symbol, const QString& subtitle,
                                         QWidget* parent)
    : QWidget(parent), title_(new SymbolLabel(title, symbol, this)),
      subtitle_(makeTextLabel(subtitle, TextRole::callout, TextStyle::secondary, this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    setTextRole(title_, TextRole::title2, FontDesign::standard, QFont::DemiBold);
    subtitle_->setWordWrap(true);
    // Visibility is settled here once: text set later through subtitleLabel() on a header built
    // without a subtitle stays hidden until the caller shows the label.
    subtitle_->setVisible(!subtitle.isEmpty()); // a pane without a subtitle leaves no gap for one
    stack->addWidget(title_);
    stack->addWidget(subtitle_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
