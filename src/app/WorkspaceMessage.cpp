/*
 * Lays out a symbol beside a label in a scroll area whose height follows the text. Wrapping
 * depends on the width, so both setText() and resizeEvent() end in fitHeight().
 */
#include "app/WorkspaceMessage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

#include "ui/Kit/SymbolImage.h"
#include "ui/Kit/TextRoles.h"

WorkspaceMessage::WorkspaceMessage(const QString& symbol, std::optional<QColor> colour, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* image = new SymbolImage(symbol);
    image->setColour(colour);
    row->addWidget(image, 0, Qt::AlignTop);

    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Selectable with the mouse for copying, but no stop of the keyboard: Tab and Ctrl+Tab go from
    // control to control.
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextRole(label_, TextRole::body);
    setTextRole(image, TextRole::body);
    // Without a colour the label keeps its inherited palette.
    if (colour) {
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label_->setPalette(palette);
    }
    scroll_ = new QScrollArea;
    scroll_->setWidget(label_);
    // The label takes the viewport's width and wraps there, which is why no horizontal scroll bar
    // is needed.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    row->addWidget(scroll_, 1);
}

void WorkspaceMessage::setText(const QString& text) {
    label_->setText(text);
    fitHeight();
}

QString WorkspaceMessage::text() const {
    return label_->text();
}

void WorkspaceMessage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

void WorkspaceMessage::fitHeight() {
    // Before the first layout the viewport can be very narrow; the floor of 100 keeps the text
    // from being measured as a tall sliver.
    const int width = std::max(scroll_->viewport()->width(), 100);
    const int needed = label_->heightForWidth(width);
    // At least one line, at most maximumHeight. With a line height of 17, a needed height of 0
    // gives 17, 51 stays 51, and 300 becomes 120 and scrolls.
    scroll_->setFixedHeight(std::min(std::max(needed, label_->fontMetrics().height()), maximumHeight));
}
