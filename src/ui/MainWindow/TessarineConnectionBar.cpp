/*
 * Shows the state of the link in one row and offers a button that acts on it. The presenter turns
 * the session's link state into the symbol, the texts and the button's face, and update puts them
 * on the widgets, first at construction and then on each changed signal. A press goes the other
 * way: connectPressed asks the presenter for an action and calls the session, or asks for the
 * connection sheet.
 */
#include "ui/MainWindow/TessarineConnectionBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/ConnectionBarPresenter.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

TessarineConnectionBar::TessarineConnectionBar(const ViewContext& context, QWidget* parent)
    : QWidget(parent), session_(context.session()) {
    setObjectName(mainWindowId::connectionBar);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    symbol_ = new QLabel;
    symbol_->setObjectName(mainWindowId::connectionSymbol);
    row->addWidget(symbol_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    status_ = new QLabel;
    status_->setObjectName(mainWindowId::connectionStatus);
    setTextRole(status_, TextRole::headline);
    summary_ = new QLabel;
    summary_->setObjectName(mainWindowId::connectionSummary);
    setTextRole(summary_, TextRole::subheadline);
    summary_->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(status_);
    texts->addWidget(summary_);
    row->addLayout(texts);
    row->addStretch(1);

    configure_ = new QPushButton(MainWindowStyle::symbol(QStringLiteral("slider.horizontal.3")),
                                 QStringLiteral("Connection…"));
    configure_->setObjectName(mainWindowId::connectionConfigure);
    connect(configure_, &QPushButton::clicked, this, &TessarineConnectionBar::configureRequested);
    row->addWidget(configure_);

    // Created without text or icon, because both depend on the link state; update sets them before
    // the constructor ends.
    connect_ = new QPushButton;
    connect_->setObjectName(mainWindowId::connectionConnect);
    connect(connect_, &QPushButton::clicked, this, &TessarineConnectionBar::connectPressed);
    row->addWidget(connect_);

    connect(&session_, &TessarineSession::changed, this, &TessarineConnectionBar::update);
    update();
}

// Reads one link state and derives all the shown parts from it, so symbol, texts and button agree
// with each other. The name hides QWidget::update, so calling it here does not request a repaint.
void TessarineConnectionBar::update() {
    const auto shown = ConnectionBarPresenter::display(session_.linkState());
    symbol_->setPixmap(MainWindowStyle::symbolPixmap(
        shown.symbol, 18, shown.symbolLit ? TessarinePalette::green() : TessarinePalette::secondary()));
    // A pixmap carries no text, so the symbol's name is given to assistive software in its place.
    symbol_->setAccessibleName(shown.symbol);
    status_->setText(shown.status);
    summary_->setText(shown.summary);
    summary_->setToolTip(shown.summary);
    status_->setToolTip(shown.status);
    connect_->setText(shown.buttonTitle);
    connect_->setIcon(MainWindowStyle::symbol(shown.buttonSymbol));
    // Keeps the symbol's name readable on the button next to the icon drawn from it.
    connect_->setProperty("symbol", shown.buttonSymbol);
}

void TessarineConnectionBar::connectPressed() {
    // The state is read again at the press instead of being remembered from the last update, so
    // the action fits the link as it is now. The same copy supplies the endpoint below.
    const SessionLinkState link = session_.linkState();
    switch (ConnectionBarPresenter::connectAction(link)) {
    case ConnectionBarPresenter::Action::stopNetwork:
        session_.disconnectNetwork();
        break;
    case ConnectionBarPresenter::Action::connectNetwork:
        // Connects with the endpoint stored in the driver, as this bar has no address fields of
        // its own.
        session_.connectNetwork(link.network.ipAddress, link.network.ipPort);
        break;
    case ConnectionBarPresenter::Action::stopSerial:
        session_.disconnectSerial();
        break;
    case ConnectionBarPresenter::Action::connectSerial:
        session_.connectSerial();
        break;
    case ConnectionBarPresenter::Action::openSheet:
        // The same signal as the Connection… button sends, so a listener handles both ways to the
        // sheet alike.
        emit configureRequested();
        return;
    }
}
