/*
 * Shows the serial link's state and turns menu choices into driver configuration. The driver's
 * settings are first copied into the shared selections, and the menus are built from those. A
 * later choice goes into the selections, then through apply() to the session. The session's
 * changed() signal leads back to update(), which redraws the status and the buttons. Two flags
 * separate the program's own menu changes from the user's: filling_ makes the handlers ignore a
 * change, restoring_ lets them store it without applying it.
 */
#include "ui/MainWindow/SerialCommsView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineSession.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/InspectorField.h"
#include "ui/Kit/LabelValueRow.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/Kit/ViewContext.h"
#include "ui/MainWindow/LinkControlsPresenter.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"

namespace P = LinkControlsPresenter;

SerialCommsView::SerialCommsView(const ViewContext& context, ConnectionSelections& selections,
                                 SerialPortWatcher& ports, QWidget* parent)
    : QWidget(parent), session_(context.session()), selections_(selections), ports_(ports) {
    setObjectName(mainWindowId::serialLink);
    // A QWidget subclass does not paint a style sheet's background and border without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    // The sheet selects by object name, so the name has to be set before this call; the selector
    // also keeps the card's border off the labels and menus inside.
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
    status_->setObjectName(mainWindowId::serialStatus);

    auto* selectors = new QHBoxLayout;
    selectors->setSpacing(14);
    portMenu_ = new QComboBox;
    portMenu_->setObjectName(mainWindowId::serialPort);
    portMenu_->setAccessibleName(QStringLiteral("Serial Port"));
    baudMenu_ = new QComboBox;
    baudMenu_->setObjectName(mainWindowId::serialBaud);
    baudMenu_->setAccessibleName(QStringLiteral("Baud Rate"));
    for (QComboBox* menu : {portMenu_, baudMenu_}) {
        setTextRole(menu, TextRole::body);
    }
    selectors->addWidget(new InspectorField(QStringLiteral("Serial Port"), portMenu_), 1);
    baudField_ = new InspectorField(QStringLiteral("Baud Rate"), baudMenu_);
    selectors->addWidget(baudField_, 0, Qt::AlignTop);
    // Comes after baudField_ is made, because textScaleChanged() resizes that field.
    followTextScale(this);
    column->addLayout(selectors);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* connectButton = new TessarineButton(QStringLiteral("Connect"), QStringLiteral("cable.connector"));
    connectButton->setFill(TessarinePalette::accentMuted());
    connect_ = connectButton;
    connect_->setObjectName(mainWindowId::serialConnect);
    disconnect_ = new TessarineButton(QStringLiteral("Disconnect"), QStringLiteral("xmark.circle"));
    disconnect_->setObjectName(mainWindowId::serialDisconnect);
    buttons->addWidget(connect_);
    buttons->addWidget(disconnect_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(connect_, &QPushButton::clicked, this, [this] { session_.connectSerial(); });
    connect(disconnect_, &QPushButton::clicked, this, [this] { session_.disconnectSerial(); });
    connect(portMenu_, &QComboBox::currentIndexChanged, this, &SerialCommsView::portChosen);
    connect(baudMenu_, &QComboBox::currentIndexChanged, this, &SerialCommsView::baudChosen);
    connect(&ports_, &SerialPortWatcher::portsConnected, this, &SerialCommsView::fillPortMenu);
    connect(&ports_, &SerialPortWatcher::portsDisconnected, this, &SerialCommsView::fillPortMenu);
    connect(&session_, &TessarineSession::changed, this, &SerialCommsView::update);

    restoreSelection();
}

void SerialCommsView::textScaleChanged(double scale) {
    baudField_->setFixedWidth(static_cast<int>(160 * scale));
}

void SerialCommsView::restoreSelection() {
    restoring_ = true;
    // The driver's settings overwrite whatever the selections held; an empty port name is stored
    // as P::noPort, and the rate as text so that it can be compared with the menu's choices.
    const SerialLinkState link = session_.linkState().serial;
    selections_.portName = link.portName.isEmpty() ? P::noPort : link.portName;
    selections_.baudRate = QString::number(link.baudRate);
    fillPortMenu();
    fillBaudMenu();
    update();
    // Changes that arrive before the next turn are stored in the selections but not applied.
    QTimer::singleShot(0, this, [this] { restoring_ = false; });
}

void SerialCommsView::fillPortMenu() {
    QList<P::PortListing> listings;
    for (const SerialPortDescription& port : ports_.availablePorts()) {
        listings.append({port.devicePath, port.displayName});
    }
    const QList<P::PortOption> options = P::portOptions(listings);
    // clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged;
    // without the flag portChosen() would take the rebuild for a choice and overwrite the selected
    // port.
    filling_ = true;
    portMenu_->clear();
    int current = -1;
    for (const P::PortOption& option : options) {
        // Keeps the first match if a value occurs twice. The count is read before the item is
        // added, so it is the index that item is about to get.
        if (current < 0 && option.value == selections_.portName) {
            current = portMenu_->count();
        }
        portMenu_->addItem(option.label, option.value);
    }
    if (current < 0) {
        // A chosen port that is not among the machine's ports keeps its place at the top.
        portMenu_->insertItem(0, P::missingPortLabel(selections_.portName), selections_.portName);
        current = 0;
    }
    portMenu_->setCurrentIndex(current);
    filling_ = false;
}

void SerialCommsView::fillBaudMenu() {
    filling_ = true;
    baudMenu_->clear();
    int current = -1;
    for (const QString& choice : P::baudRateChoices()) {
        if (choice == selections_.baudRate) {
            current = baudMenu_->count();
        }
        baudMenu_->addItem(choice, choice);
    }
    if (current < 0) {
        // A rate outside the offered choices is put on top, so the menu shows the selected rate
        // and not the nearest listed one.
        baudMenu_->insertItem(0, selections_.baudRate, selections_.baudRate);
        current = 0;
    }
    baudMenu_->setCurrentIndex(current);
    filling_ = false;
}

void SerialCommsView::portChosen(int index) {
    // An index of -1 means that the menu has no current item, so there is no value to read.
    if (filling_ || index < 0) {
        return;
    }
    const QString value = portMenu_->itemData(index).toString();
    // Stored before apply(), which reads the selections as well as its arguments.
    selections_.portName = value;
    if (!restoring_) {
        apply(value, std::nullopt);
    }
    // Rebuilding removes the extra entry of an absent port once another port has been chosen,
    // since only the selected port is added when missing.
    fillPortMenu();
    update();
}

void SerialCommsView::baudChosen(int index) {
    if (filling_ || index < 0) {
        return;
    }
    const QString value = baudMenu_->itemData(index).toString();
    selections_.baudRate = value;
    if (!restoring_) {
        apply(std::nullopt, value);
    }
    update();
}

// Each caller passes the one value that was chosen and nullopt for the other; the selections and
// the driver's state go along for P::serialConfiguration() to work from.
void SerialCommsView::apply(const std::optional<QString>& port, const std::optional<QString>& baud) {
    // Worked out before configureSerial(), so the decision to reconnect rests on the link as it
    // was before the new settings.
    const P::SerialConfiguration configuration = P::serialConfiguration(
        port, baud, selections_.portName, selections_.baudRate, session_.linkState().serial);
    session_.configureSerial(configuration.portName, configuration.baudRate);
    // Connecting comes after configuring, so that the attempt uses the new port and rate.
    if (configuration.reconnect) {
        session_.connectSerial();
    }
}

// Hides QWidget::update(): inside this class an unqualified update() refreshes the texts and
// buttons and does not request a repaint.
void SerialCommsView::update() {
    const SerialLinkState driver = session_.linkState().serial;
    status_->setText(P::serialStatusText(selections_.portName, driver));
    // The label does not wrap, so the tooltip repeats the text for when the row is too narrow for
    // it.
    status_->setToolTip(status_->text());
    connect_->setEnabled(P::serialConnectEnabled(selections_.portName, driver));
    disconnect_->setEnabled(P::serialDisconnectEnabled(driver));
}
