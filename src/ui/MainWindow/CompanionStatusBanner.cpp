/*
 * Shows the companion's status message beside a green check mark and a dismiss button. The message
 * itself stays in the companion: the button only asks for it to be cleared, and update() shows or
 * hides the banner when statusMessageChanged arrives.
 */
#include "ui/MainWindow/CompanionStatusBanner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TessarineSymbols.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/MainWindowCompanion.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

CompanionStatusBanner::CompanionStatusBanner(MainWindowCompanion& companion, QWidget* parent)
    : QWidget(parent), companion_(companion) {
    setObjectName(mainWindowId::companionStatusBanner);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(MainWindowStyle::symbolPixmap(QStringLiteral("checkmark.circle.fill"), 16,
                                                  TessarinePalette::green()));
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QLabel;
    text_->setObjectName(mainWindowId::companionStatus);
    // The message names files that came from outside: plain text only.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    setTextRole(text_, TextRole::callout);
    // The stretch gives the text the spare width, and top alignment keeps icon, text and button
    // level at the first line when a long message wraps.
    row->addWidget(text_, 1, Qt::AlignTop);
    row->addSpacing(8);
    auto* dismiss = new QToolButton;
    dismiss->setObjectName(mainWindowId::dismissCompanionStatus);
    // The button shows only an icon, so assistive tools depend on this name.
    dismiss->setAccessibleName(QStringLiteral("Dismiss disk status"));
    dismiss->setIcon(TessarineSymbols::icon(QStringLiteral("xmark"), QPalette::PlaceholderText));
    dismiss->setAutoRaise(true);
    connect(dismiss, &QToolButton::clicked, this, [this] { companion_.clearStatusMessage(); });
    row->addWidget(dismiss, 0, Qt::AlignTop);
    // This is the class's own update(), which hides QWidget::update(); it reloads the message and
    // does not merely schedule a repaint.
    connect(&companion_, &MainWindowCompanion::statusMessageChanged, this, &CompanionStatusBanner::update);
    // Picks up a message set before the banner existed, for which no signal would come.
    update();
}

void CompanionStatusBanner::update() {
    const auto message = companion_.statusMessage();
    text_->setText(message.value_or(QString()));
    setVisible(message.has_value());
}
