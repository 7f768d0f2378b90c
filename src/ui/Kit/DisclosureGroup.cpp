/*
 * Shows or hides a content widget below a checkable title button, keeping the button, the content
 * and the chevron in step with expanded_. A click reaches setExpanded through the button's toggled
 * signal, while a direct call to setExpanded checks the button itself. Both ways pass through the
 * same early return.
 */
#include "ui/Kit/DisclosureGroup.h"

#include <QEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/Kit/TessarineSymbols.h"

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* content, int spacing, QWidget* parent)
    : QWidget(parent), title_(new QToolButton(this)), content_(content) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    // The title is shown as it is: an ampersand is not a mnemonic here.
    title_->setText(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")));
    title_->setAccessibleName(title);
    title_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title_->setAutoRaise(true);
    title_->setCheckable(true);
    title_->setCursor(Qt::PointingHandCursor);
    stack->addWidget(title_, 0, Qt::AlignLeft);
    content_->setParent(this);
    stack->addWidget(content_);
    // Hidden directly, because expanded_ already starts false and setExpanded(false) would return
    // without hiding anything.
    content_->setVisible(false);
    connect(title_, &QToolButton::toggled, this, [this](bool on) { setExpanded(on); });
    refreshChevron();
}

void DisclosureGroup::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    // Stored before setChecked, whose toggled signal calls back into this method: the nested call
    // finds the values equal and returns, so one change emits expandedChanged once.
    expanded_ = expanded;
    title_->setChecked(expanded);
    content_->setVisible(expanded);
    refreshChevron();
    emit expandedChanged(expanded);
}

void DisclosureGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        refreshChevron();
    }
    QWidget::changeEvent(event);
}

void DisclosureGroup::refreshChevron() {
    title_->setIcon(TessarineSymbols::icon(
        expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QPalette::ButtonText));
    // The chevron is a square as tall as the title's font in pixels, so a font change has to
    // recompute it.
    const int size = QFontInfo(title_->font()).pixelSize();
    title_->setIconSize(QSize(size, size));
}
