/*
 * Builds the frame shared by settings tabs: a header and divider that stay put, and below them a
 * scroll area holding the content column. Widgets passed to addContent() land in an inner layout
 * that the constructor has already placed above a stretch, so callers can add them at any time
 * afterwards.
 */
#include "ui/Settings/SettingsPane.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/Kit/Divider.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Kit/TessarinePaneHeader.h"
#include "ui/Kit/TextRoles.h"

SettingsPane::SettingsPane(const QString& title, const QString& symbol, const QString& subtitle,
                           QWidget* parent)
    : QWidget(parent), header_(new TessarinePaneHeader(title, symbol, subtitle)),
      content_(new QVBoxLayout()) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* headerBox = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(20, 20, 20, 20);
    headerLayout->addWidget(header_);
    stack->addWidget(headerBox);

    stack->addWidget(new Divider(Qt::Horizontal, this));

    auto* scroll = new QScrollArea(this);
    // The column takes the viewport's width. Because the horizontal scroll bar is off, a column
    // wider than that could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget();
    column->setBackgroundRole(QPalette::Window);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(20, 20, 20, 20);
    columnLayout->setSpacing(0);
    content_->setSpacing(16);
    content_->setContentsMargins(0, 0, 0, 0);
    columnLayout->addLayout(content_);
    // The stretch belongs to the outer layout, not to content_, so widgets added later stay above
    // it and short content keeps to the top.
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    stack->addWidget(scroll, 1);
}

void SettingsPane::addContent(QWidget* widget) {
    content_->addWidget(widget);
}

QWidget* makeSettingsNote(const QString& text, QWidget* parent) {
    auto* note = new SymbolLabel(text, QStringLiteral("info.circle"), parent);
    setTextRole(note, TextRole::callout);
    note->setSecondaryStyle(true);
    note->setWordWrap(true);
    note->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return note;
}
