/*
 * Builds one capsule badge for each text and lays the badges out in a row or a column. The
 * constructor adds them to a left-to-right layout and stores the width that row asks for. Each
 * resize compares the new width with the stored one and turns the layout when the answer changes.
 */
#include "ui/Library/Detail/VideoBadgeRow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>

#include "ui/Kit/CardFrame.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/DetailStyle.h"
#include "ui/Library/Detail/ReleaseHeadingPresenter.h"

namespace {
QWidget* badge(const QString& text, QWidget* parent) {
    auto* capsule =
        new CardFrame({0, [] { return TessarinePalette::withOpacity(TessarinePalette::primary(), 0.1); },
                       [] { return QColor(Qt::transparent); }, 0, BorderPlacement::inside},
                      parent);
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(8, 4, 8, 4);
    QLabel* label = detailStyle::label(text, detailStyle::Text::caption, false, capsule);
    label->setWordWrap(false);
    detailStyle::apply(label, detailStyle::Text::caption, false, QFont::Medium);
    layout->addWidget(label);
    capsule->setObjectName(detailId::videoBadgePrefix + text);
    capsule->setToolTip(releaseDetail::videoBadgeHelp(text));
    capsule->setAccessibleName(text);
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A capsule: the radius follows the height.
    CardFrame::Style style = capsule->cardStyle();
    // The label, its font and the margins must be in place by now, because the size hint is
    // computed from them; a hint 24 high gives a radius of 12.
    style.radius = capsule->sizeHint().height() / 2.0;
    capsule->setCardStyle(style);
    return capsule;
}
} // namespace

VideoBadgeRow::VideoBadgeRow(const QStringList& badges, QWidget* parent)
    : QWidget(parent), layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(6);
    for (const QString& text : badges) {
        layout_->addWidget(badge(text, this), 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    layout_->addStretch(1);
    // Measured while the layout is still a row: a stacked layout's hint is only as wide as its
    // widest badge. Two badges of 60 and 80 give 60 + 6 + 80 = 146.
    rowWidth_ = layout_->sizeHint().width();
}

bool VideoBadgeRow::isStacked() const {
    return layout_->direction() == QBoxLayout::TopToBottom;
}

void VideoBadgeRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fit(event->size().width());
}

void VideoBadgeRow::fit(int width) {
    // An exact fit stays a row: with a stored width of 146, 146 keeps the row and 145 stacks it.
    const QBoxLayout::Direction wanted =
        rowWidth_ <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (layout_->direction() != wanted) {
        layout_->setDirection(wanted);
    }
}
