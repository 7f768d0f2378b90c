/*
 * Builds the connection card once and afterwards refreshes it from the session's link state.
 * TessarineSession::changed runs update(), which copies the state into the picker, LED, texts and
 * disk menu and, through showLinkControls(), swaps the link controls when the transport differs.
 * User input goes the other way: a chosen segment is first put back to the session's transport,
 * then the switch is requested through the callback, after a question if the link is live. The
 * picker therefore moves when the session reports the new transport, not when it is clicked.
 */
#include "ui/MainWindow/ConnectionPanelView.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/SymbolImage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Drivers/TessarineSession.h"
#include "ui/Kit/LEDView.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Kit/TessarinePalette.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/ConnectionPanelPresenter.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"
#include "ui/MainWindow/MainWindowStyle.h"
#include "ui/MainWindow/SerialCommsView.h"
#include "ui/MainWindow/TCPCommsView.h"

using ConnectionType = TessarineDocument::ConnectionType;

namespace {

ConnectionType transportOf(const SessionLinkState& state) {
    return state.transport == LinkTransport::network ? ConnectionType::network : ConnectionType::serial;
}

} // namespace

// Creates the widgets from top to bottom and leaves their values to the update() at the end, so
// the members update() touches have to exist before that call. The session, selections and port
// watcher are held by reference and must outlive the card.
ConnectionPanelView::ConnectionPanelView(const ViewContext& context, ChangeTransport changeTransport,
                                         ConnectionSelections& selections, SerialPortWatcher& ports,
                                         QWidget* parent)
    : QWidget(parent), context_(context), session_(context.session()),
      changeTransport_(std::move(changeTransport)), selections_(selections), ports_(ports) {
    setObjectName(mainWindowId::connectionPanel);
    setAttribute(Qt::WA_StyledBackground);
    // The id selector matches on the object name, which keeps the card's look off its child
    // widgets; the literal has to stay equal to mainWindowId::connectionPanel.
    setStyleSheetFollowingAppearance(this, [] {
        return QStringLiteral("#tessarine-connection-panel { %1 }").arg(MainWindowStyle::cardSheet());
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    // Header: title with its symbol, then the detail.
    auto* header = new QHBoxLayout;
    auto* symbol = new SymbolImage(QStringLiteral("point.3.connected.trianglepath.dotted"));
    setSymbolSize(symbol, SymbolSize::small);
    auto* title = new QLabel(QStringLiteral("Tessarine Host"));
    setTextRole(title, TextRole::headline);
    header->addWidget(symbol);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    detail_ = new QLabel;
    detail_->setObjectName(mainWindowId::connectionDetail);
    setTextRole(detail_, TextRole::callout);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    detail_->setWordWrap(true);
    column->addWidget(detail_);

    // Transport picker.
    auto* picker = new QWidget;
    picker->setObjectName(mainWindowId::connectionType);
    picker->setAccessibleName(QStringLiteral("Connection"));
    setStyleSheetFollowingAppearance(picker, [] { return MainWindowStyle::segmentedSheet(); });
    auto* pickerRow = new QHBoxLayout(picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    // The two segments are checkable but not tied into an exclusive group: update() sets both from
    // the session, and neither unchecks the other by itself.
    serialChoice_ = new QPushButton(QStringLiteral("Serial"));
    serialChoice_->setObjectName(mainWindowId::connectionTypeSerial);
    networkChoice_ = new QPushButton(QStringLiteral("Network"));
    networkChoice_->setObjectName(mainWindowId::connectionTypeNetwork);
    for (QPushButton* choice : {serialChoice_, networkChoice_}) {
        // Styled by a sheet of their own: each takes the text size itself rather than through the
        // sheet around it.
        setTextRole(choice, TextRole::body);
        choice->setCheckable(true);
        choice->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pickerRow->addWidget(choice);
    }
    // With the session on serial, a click on Network checks that segment, and update() at once
    // unchecks it and leaves Serial checked. The types differ, so either the question is asked or
    // changeTransport_(network) runs directly.
    auto choose = [this](ConnectionType type) {
        update(); // the picker shows the session's transport until the switch is made
        if (!changeTransport_ || transportOf(session_.linkState()) == type) {
            return;
        }
        // A live link is closed by the switch: the user confirms first, so that looking at the
        // other transport's settings never drops the guest.
        const auto question = ConnectionPanelPresenter::transportSwitchQuestion(
            session_.linkState(),
            type == ConnectionType::network ? LinkTransport::network : LinkTransport::serial);
        if (!question) {
            changeTransport_(type);
            return;
        }
        // The answer can come after the card is gone, since the sheet around it is deleted on
        // close; the guarded pointer turns that case into no action.
        const QPointer<ConnectionPanelView> self(this);
        context_.prompts().alert(window(), *question, [self, type](int button) {
            // Button 0 is the one that switches. The transport is compared again because the
            // session may have moved to the wanted one while the question was up.
            if (self && button == 0 && transportOf(self->session_.linkState()) != type) {
                self->changeTransport_(type);
            }
        });
    };
    // Reacting to the toggle (not only to a click) lets assistive software choose too; un-checking
    // the chosen segment only shows the session's transport again.
    connect(serialChoice_, &QPushButton::toggled, this,
            [this, choose](bool checked) { checked ? choose(ConnectionType::serial) : update(); });
    connect(networkChoice_, &QPushButton::toggled, this,
            [this, choose](bool checked) { checked ? choose(ConnectionType::network) : update(); });
    column->addWidget(picker);

    // Status row.
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(12);
    led_ = new LEDView(false, TessarinePalette::green());
    led_->setObjectName(mainWindowId::connectionLed);
    led_->setFixedSize(14, 14);
    status_ = new QLabel;
    status_->setObjectName(mainWindowId::connectionCardStatus);
    setTextRole(status_, TextRole::title3, FontDesign::standard, QFont::Bold);
    status_->setWordWrap(true);
    auto* resetGuest = new TessarineButton(QStringLiteral("Reset Guest"), QStringLiteral("power"));
    resetGuest->setFill(TessarinePalette::withOpacity(TessarinePalette::red(), 0.15));
    tsControlSize(resetGuest, ControlSize::small);
    resetGuest_ = resetGuest;
    resetGuest_->setObjectName(mainWindowId::resetGuest);
    resetGuest_->setToolTip(
        QStringLiteral("Send the reset byte to the guest, then reset the Tessarine server session."));
    connect(resetGuest_, &QPushButton::clicked, this, [this] { session_.resetGuest(); });
    statusRow->addWidget(led_);
    statusRow->addWidget(status_, 1);
    statusRow->addWidget(resetGuest_, 0, Qt::AlignTop);
    column->addLayout(statusRow);

    // Disk addressing.
    auto* addressingRow = new QHBoxLayout;
    auto* addressingLabel = new QLabel(QStringLiteral("Disk addressing"));
    setTextRole(addressingLabel, TextRole::body);
    addressing_ = new QComboBox;
    addressing_->setObjectName(mainWindowId::diskAddressing);
    addressing_->setAccessibleName(QStringLiteral("Disk addressing"));
    setTextRole(addressing_, TextRole::body);
    // update() selects by position, 0 for slots and 1 for HDB-DOS, while the handler below reads
    // the item's bool; order and data must change together.
    addressing_->addItem(QStringLiteral("Tessarine slots"), false);
    addressing_->addItem(QStringLiteral("HDB-DOS separate disks"), true);
    addressingLabel->setBuddy(addressing_);
    addressingRow->addWidget(addressingLabel);
    addressingRow->addWidget(addressing_, 1);
    column->addLayout(addressingRow);
    // The activated signal comes from the user's choice, not from setCurrentIndex(), so update()
    // can move the menu without writing back to the session. Calling update() after the write
    // makes the menu show the value the session actually holds.
    connect(addressing_, &QComboBox::activated, this, [this](int index) {
        session_.setHDBDOSMapping(addressing_->itemData(index).toBool());
        update();
    });
    hint_ = new QLabel;
    hint_->setObjectName(mainWindowId::diskAddressingHint);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    hint_->setWordWrap(true);
    // The hint keeps the platform's caption size at every text size.
    setFixedTextRole(hint_, TextRole::caption);
    column->addWidget(hint_);

    linkPlace_ = new QVBoxLayout;
    column->addLayout(linkPlace_);

    connect(&session_, &TessarineSession::changed, this, &ConnectionPanelView::update);
    update();
}

// Runs on each refresh but replaces the view only when the transport differs from linkIsNetwork_;
// otherwise a session change would discard what is being typed into the fields. On the first call
// the null linkControls_ forces a build, so the initial false in linkIsNetwork_ is not taken for
// an existing serial view.
void ConnectionPanelView::showLinkControls() {
    const bool network = session_.linkState().transport == LinkTransport::network;
    if (linkControls_ && linkIsNetwork_ == network) {
        return;
    }
    // A new link view starts with fresh state, restored from its driver.
    delete linkControls_;
    linkIsNetwork_ = network;
    if (network) {
        linkControls_ = new TCPCommsView(context_, selections_);
    } else {
        linkControls_ = new SerialCommsView(context_, selections_, ports_);
    }
    linkPlace_->addWidget(linkControls_);
}

// Hides QWidget::update(): a call here reloads the values and is not a repaint request.
void ConnectionPanelView::update() {
    const SessionLinkState state = session_.linkState();
    const bool connected = state.isConnected();
    detail_->setText(ConnectionPanelPresenter::statusDetail(state.transport));
    // setChecked() emits toggled, whose handlers call choose() or update() again; without the
    // blockers a refresh would run them as if the user had chosen. Both last to the end of the
    // method.
    const QSignalBlocker quietSerial(serialChoice_);
    const QSignalBlocker quietNetwork(networkChoice_);
    serialChoice_->setChecked(state.transport == LinkTransport::serial);
    networkChoice_->setChecked(state.transport == LinkTransport::network);
    led_->setOn(connected);
    status_->setText(ConnectionPanelPresenter::statusLabel(state, selections_.portName));
    resetGuest_->setEnabled(connected);
    addressing_->setCurrentIndex(state.hdbDOSMapping ? 1 : 0);
    addressing_->setEnabled(state.canChangeDiskMapping);
    hint_->setText(
        ConnectionPanelPresenter::diskAddressingHint(state.canChangeDiskMapping, state.hdbDOSMapping));
    showLinkControls();
}
