/*
 * Lets the user enter a network endpoint and start or stop the link, while showing the driver's
 * state. The constructor copies the driver's endpoint into the shared selections and the fields.
 * After that, typing goes from a field to the selections, then through the presenter, and reaches
 * the driver only if the presenter returns an endpoint. The session's changed signal leads back to
 * update, which renews the status and the fields' enabled state but leaves their text alone.
 */
#include "ui/MainWindow/TCPCommsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/InspectorField.h"
#include "ui/Kit/LabelValueRow.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/LinkControlsPresenter.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

namespace P = LinkControlsPresenter;

// The selections are held by reference and written on each edit, so their owner must outlive this
// view.
TCPCommsView::TCPCommsView(const ViewContext& context, ConnectionSelections& selections, QWidget* parent)
    : QWidget(parent), session_(context.session()), selections_(selections) {
    setObjectName(mainWindowId::networkLink);
    setAttribute(Qt::WA_StyledBackground);
    // The name is captured by value here, so the object name must already be set. The id selector
    // keeps the card style on this widget instead of letting it spread to the labels and fields
    // inside.
    setStyleSheetFollowingAppearance(this, [name = objectName()] {
        return QStringLiteral("#%1 { %2 }").arg(name, MainWindowStyle::cardSheet());
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    auto* statusRow = new LabelValueRow(QStringLiteral("Status"), QString());
    status_ = statusRow->valueLabel();
    status_->setWordWrap(false);
    column->addWidget(statusRow);
    status_->setObjectName(mainWindowId::networkStatus);

    address_ = new QLineEdit;
    address_->setObjectName(mainWindowId::ipAddress);
    address_->setPlaceholderText(QStringLiteral("127.0.0.1"));
    address_->setAccessibleName(QStringLiteral("IP Address"));
    port_ = new QLineEdit;
    port_->setObjectName(mainWindowId::ipPort);
    port_->setPlaceholderText(QStringLiteral("6809"));
    port_->setAccessibleName(QStringLiteral("Port"));
    for (QLineEdit* field : {address_, port_}) {
        setTextRole(field, TextRole::body);
    }
    column->addWidget(new InspectorField(QStringLiteral("IP Address"), address_));
    column->addWidget(new InspectorField(QStringLiteral("Port"), port_));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* connectButton = new TessarineButton(QStringLiteral("Connect"), QStringLiteral("cable.connector"));
    connectButton->setFill(TessarinePalette::accentMuted());
    connect_ = connectButton;
    connect_->setObjectName(mainWindowId::networkConnect);
    disconnect_ = new TessarineButton(QStringLiteral("Disconnect"), QStringLiteral("xmark.circle"));
    disconnect_->setObjectName(mainWindowId::networkDisconnect);
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // textEdited fires for the user's typing but not for setText, so filling the fields in
    // restoreFields does not write the endpoint back to the driver.
    connect(address_, &QLineEdit::textEdited, this, [this](const QString& text) {
        selections_.ipAddress = text;
        rememberEndpoint();
    });
    connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) {
        selections_.ipPort = text;
        rememberEndpoint();
    });
    connect(connect_, &QPushButton::clicked, this, &TCPCommsView::connectPressed);
    connect(disconnect_, &QPushButton::clicked, this, [this] { session_.disconnectNetwork(); });
    connect(&session_, &TessarineSession::changed, this, &TCPCommsView::update);

    restoreFields();
}

// Overwrites whatever the selections held with the driver's endpoint, then shows it, so fields and
// driver start out equal.
void TCPCommsView::restoreFields() {
    const NetworkLinkState link = session_.linkState().network;
    selections_.ipAddress = link.ipAddress;
    selections_.ipPort = QString::number(link.ipPort);
    address_->setText(selections_.ipAddress);
    port_->setText(selections_.ipPort);
    update();
    // The restoring flag drops only once control is back in the event loop, so an edit handled
    // before then still reaches the presenter marked as restoring. With this view as context, the
    // call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] { restoring_ = false; });
}

void TCPCommsView::rememberEndpoint() {
    // The presenter weighs the typed text, the restoring flag and the link state together. Without
    // a result the driver keeps its former endpoint, while the typed text stays in the selections.
    const auto endpoint = P::endpointToRemember(selections_.ipAddress, selections_.ipPort, restoring_,
                                                session_.linkState().network);
    if (endpoint) {
        session_.configureNetwork(endpoint->address, endpoint->port);
    }
    update();
}

void TCPCommsView::connectPressed() {
    // Unlike rememberEndpoint, this gets an endpoint whatever the fields hold, since the presenter
    // also receives the driver's network state.
    const P::NetworkEndpoint endpoint =
        P::endpointToConnect(selections_.ipAddress, selections_.ipPort, session_.linkState().network);
    session_.connectNetwork(endpoint.address, endpoint.port);
    update();
}

// Hides QWidget::update, so a plain update() call within this class renews the controls and does
// not request a repaint.
void TCPCommsView::update() {
    const NetworkLinkState driver = session_.linkState().network;
    status_->setText(P::networkStatusText(driver));
    const bool editable = P::networkFieldsEnabled(driver);
    address_->setEnabled(editable);
    port_->setEnabled(editable);
    // Wrapping is off for the status, so the tooltip offers the full text when the label is too
    // narrow. It copies the label and must follow setText.
    status_->setToolTip(status_->text());
}
