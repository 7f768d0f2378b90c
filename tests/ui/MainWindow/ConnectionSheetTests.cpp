#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "MainWindowTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TextRoles.h"
#include "ui/MainWindow/ConnectionSheet.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"

namespace {

QString text(MainWindowFixture& f, const QString& name) {
    QLabel* label = f.find<QLabel>(name);
    return label ? label->text() : QString();
}

void choose(QComboBox* menu, const QString& value) {
    const int index = menu->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    menu->setCurrentIndex(index);
}

constexpr char absentPort[] = "/dev/ttyTessarineAbsent0";

} // namespace

// The serial driver waits for an absent adapter: any stop or reconfiguration would end the wait,
// so the wait itself tells whether the sheet touched the driver.
TEST(ConnectionSheet, OpeningFillsTheMenusFromTheDriverAndChoicesReconfigureIt) {
    MainWindowFixture f;
    f.document.serialDriver().configure(absentPort, 115200, false);
    f.document.serialDriver().connect();
    ASSERT_TRUE(f.document.serialDriver().isWaitingForPort());
    f.makeView();
    f.view->openConnection();
    QComboBox* portMenu = f.find<QComboBox>(mainWindowId::serialPort);
    QComboBox* baudMenu = f.find<QComboBox>(mainWindowId::serialBaud);
    ASSERT_TRUE(portMenu && baudMenu);
    // A change arriving while the view restores itself is kept but not applied.
    choose(baudMenu, "57600");
    f.settle();
    EXPECT_TRUE(f.document.serialDriver().isWaitingForPort());
    EXPECT_EQ(f.document.serialDriver().baudRate(), 115200);
    EXPECT_EQ(portMenu->currentText(), "ttyTessarineAbsent0 (not present)");
    EXPECT_EQ(text(f, mainWindowId::serialStatus), "Waiting for ttyTessarineAbsent0 to reconnect");
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Serial waiting for ttyTessarineAbsent0");
    EXPECT_FALSE(f.find<QPushButton>(mainWindowId::serialConnect)->isEnabled());
    EXPECT_TRUE(f.find<QPushButton>(mainWindowId::serialDisconnect)->isEnabled());
    EXPECT_FALSE(f.find<QComboBox>(mainWindowId::diskAddressing)->isEnabled());
    EXPECT_TRUE(text(f, mainWindowId::diskAddressingHint)
                    .endsWith("Disconnect to change disk addressing for this profile."));
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-serial-waiting");

    // A choice while a connection is wanted reconfigures and connects again.
    choose(baudMenu, "230400");
    f.settle();
    EXPECT_EQ(f.document.serialDriver().baudRate(), 230400);
    EXPECT_TRUE(f.document.serialDriver().connectionRequested());
    EXPECT_TRUE(f.document.serialDriver().isWaitingForPort());

    // "No device" drops the connection for good.
    choose(portMenu, "NONE");
    f.settle();
    EXPECT_FALSE(f.document.serialDriver().connectionRequested());
    EXPECT_EQ(f.document.serialDriver().portName(), "");
    EXPECT_EQ(text(f, mainWindowId::serialStatus), "Serial Idle");
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Serial Idle");
    EXPECT_FALSE(f.find<QPushButton>(mainWindowId::serialConnect)->isEnabled());
    EXPECT_FALSE(f.find<QPushButton>(mainWindowId::serialDisconnect)->isEnabled());
    EXPECT_TRUE(f.find<QComboBox>(mainWindowId::diskAddressing)->isEnabled());

    // A port chosen while idle is only stored.
    choose(portMenu, "NONE");
    portMenu->insertItem(1, "ttyUSB7", "/dev/ttyUSB7");
    portMenu->setCurrentIndex(1);
    f.settle();
    EXPECT_EQ(f.document.serialDriver().portName(), "/dev/ttyUSB7");
    EXPECT_FALSE(f.document.serialDriver().connectionRequested());
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Serial selected: ttyUSB7");
    EXPECT_EQ(text(f, mainWindowId::serialStatus), "Disconnected");
}

TEST(ConnectionSheet, NetworkFieldsStoreOnlyATrimmedAddressAndAPortFrom1To65535) {
    MainWindowFixture f;
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    f.document.tcpDriver().configure("10.0.0.9", 6809, false);
    const QUuid generation = f.document.tcpDriver().streamGeneration();
    f.makeView();
    f.view->openConnection();
    f.settle();
    QLineEdit* address = f.find<QLineEdit>(mainWindowId::ipAddress);
    QLineEdit* port = f.find<QLineEdit>(mainWindowId::ipPort);
    ASSERT_TRUE(address && port);
    // Opening shows the driver's endpoint and configures nothing.
    EXPECT_EQ(address->text(), "10.0.0.9");
    EXPECT_EQ(port->text(), "6809");
    EXPECT_EQ(f.document.tcpDriver().streamGeneration(), generation);

    address->selectAll();
    QTest::keyClicks(address, "  host.local ");
    port->selectAll();
    QTest::keyClicks(port, "+80");
    EXPECT_EQ(f.document.tcpDriver().ipAddress(), "host.local");
    EXPECT_EQ(f.document.tcpDriver().ipPort(), 80u);
    // Whole texts arrive in one edit (pasted): typed key by key, "65536" passes through 6553.
    for (const char* typed : {"-80", "0", "65536", "word"}) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(typed));
        port->selectAll();
        port->paste();
        ASSERT_EQ(port->text(), QString::fromUtf8(typed));
        EXPECT_EQ(f.document.tcpDriver().ipPort(), 80u) << typed;
    }
    port->selectAll();
    QTest::keyClicks(port, "6809");
    address->selectAll();
    QTest::keyClicks(address, "10.1.2.3");
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network");

    // Closed and opened again, the sheet shows the typed address.
    f.find<QPushButton>(mainWindowId::connectionDone)->click();
    f.settle();
    f.view->openConnection();
    f.settle();
    EXPECT_EQ(f.find<QLineEdit>(mainWindowId::ipAddress)->text(), "10.1.2.3");
    EXPECT_EQ(f.view->selections().ipAddress, "10.1.2.3");
}

TEST(ConnectionSheet, ARefusedConnectionShowsItsReasonInTheBarAndTheSheetUntilTheNextAttempt) {
    // A loopback port that was just free: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();

    MainWindowFixture f;
    f.defaults->setValue("tessarinePresentation", "full"); // the connection bar in view
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    f.document.tcpDriver().configure("127.0.0.1", closed, false);
    f.makeView();
    f.view->openConnection();
    f.settle();
    auto* connectButton = f.find<QPushButton>(mainWindowId::networkConnect);
    auto* disconnectButton = f.find<QPushButton>(mainWindowId::networkDisconnect);
    ASSERT_TRUE(connectButton && disconnectButton);
    EXPECT_TRUE(connectButton->isEnabled());
    EXPECT_TRUE(disconnectButton->isEnabled());
    // Disconnect while idle does nothing.
    disconnectButton->click();
    EXPECT_FALSE(f.session.linkState().network.connectionRequested);

    connectButton->click();
    EXPECT_TRUE(connectButton->isEnabled());
    EXPECT_TRUE(disconnectButton->isEnabled());
    const QString refused = QStringLiteral("Disconnected: Connection refused");
    ASSERT_TRUE(f.waitFor([&] { return text(f, mainWindowId::networkStatus) == refused; }))
        << text(f, mainWindowId::networkStatus).toStdString();
    f.settle();
    EXPECT_EQ(text(f, mainWindowId::connectionStatus), refused);
    EXPECT_EQ(f.document.tcpDriver().lastError(), "Connection refused");
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Network failed: Connection refused");
    EXPECT_TRUE(connectButton->isEnabled());
    EXPECT_TRUE(disconnectButton->isEnabled());
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-refused");
    f.find<QPushButton>(mainWindowId::connectionDone)->click();
    f.settle();
    saveScreenshot(*f.view, "main-window-connection-refused");
    f.view->openConnection();
    f.settle();

    // The next attempt clears the reason; a stop the user asks for gives none.
    f.document.tcpDriver().connect();
    EXPECT_EQ(f.document.tcpDriver().lastError(), "");
    f.document.tcpDriver().stop();
    f.settle();
    EXPECT_EQ(text(f, mainWindowId::connectionStatus), "Disconnected");
    EXPECT_EQ(text(f, mainWindowId::networkStatus), "Disconnected");
}

// Looking at the other transport while the guest is served asks first; only the confirmed switch
// reaches the session, and the addressing stays locked whichever transport is shown.
TEST(ConnectionSheet, ChoosingTheOtherTransportDuringALiveLinkAsksAndCancelKeepsTheLink) {
    MainWindowFixture f;
    f.document.serialDriver().configure(absentPort, 57600, false);
    f.document.serialDriver().connect();
    ASSERT_TRUE(f.document.serialDriver().isWaitingForPort());
    int switches = 0;
    f.makeView({}, [&](ContentView::Actions& actions) {
        actions.changeTransport = [&](TessarineDocument::ConnectionType type) {
            ++switches;
            f.document.serialDriver().stop();
            f.document.setConnectionType(type);
        };
    });
    f.view->openConnection();
    f.settle();
    auto* network = f.find<QPushButton>(mainWindowId::connectionTypeNetwork);
    auto* serial = f.find<QPushButton>(mainWindowId::connectionTypeSerial);
    ASSERT_TRUE(network && serial);

    f.context->alertAnswers = {1}; // Cancel
    network->click();
    f.settle();
    ASSERT_EQ(f.context->alerts.size(), 1);
    EXPECT_EQ(f.context->alerts[0].title, "Switch this session to Network?");
    EXPECT_EQ(switches, 0);
    EXPECT_TRUE(f.document.serialDriver().isWaitingForPort());
    EXPECT_TRUE(serial->isChecked());
    EXPECT_FALSE(network->isChecked());
    EXPECT_FALSE(f.find<QComboBox>(mainWindowId::diskAddressing)->isEnabled());

    f.context->alertAnswers = {0}; // Switch to Network
    network->click();
    f.settle();
    ASSERT_EQ(f.context->alerts.size(), 2);
    EXPECT_EQ(switches, 1);
    EXPECT_EQ(f.document.connectionType(), TessarineDocument::ConnectionType::network);
    EXPECT_TRUE(network->isChecked());

    // Nothing is live now: going back needs no question.
    serial->click();
    f.settle();
    EXPECT_EQ(f.context->alerts.size(), 2);
    EXPECT_EQ(switches, 2);
    EXPECT_EQ(f.document.connectionType(), TessarineDocument::ConnectionType::serial);
    EXPECT_TRUE(f.find<QComboBox>(mainWindowId::diskAddressing)->isEnabled());
    EXPECT_TRUE(text(f, mainWindowId::diskAddressingHint).startsWith("Tessarine slots serve"));
}

// A network session serving a guest: choosing Serial in the sheet asks first, and Cancel leaves the guest's
// connection open, the transport, the endpoint and the addressing as they were; the addressing stays locked
// and says why.
TEST(ConnectionSheet, TheLinkChoiceLeavesALiveNetworkSessionAlone) {
    QTcpServer guest;
    ASSERT_TRUE(guest.listen(QHostAddress::LocalHost));
    MainWindowFixture f;
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    int switches = 0;
    f.makeView({}, [&](ContentView::Actions& actions) {
        actions.changeTransport = [&](TessarineDocument::ConnectionType) { ++switches; };
    });
    f.session.connectNetwork(QStringLiteral("127.0.0.1"), guest.serverPort());
    ASSERT_TRUE(f.waitFor([&] { return guest.hasPendingConnections(); }));
    QTcpSocket* peer = guest.nextPendingConnection();
    ASSERT_TRUE(f.waitFor([&] { return f.session.linkState().network.connected; }));
    f.view->openConnection();
    f.settle();
    auto* serial = f.find<QPushButton>(mainWindowId::connectionTypeSerial);
    auto* network = f.find<QPushButton>(mainWindowId::connectionTypeNetwork);
    ASSERT_TRUE(serial && network);
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Network Connected");

    f.context->alertAnswers = {1}; // Cancel, which Escape also gives
    serial->click();
    f.settle();
    ASSERT_EQ(f.context->alerts.size(), 1);
    EXPECT_EQ(f.context->alerts[0].title, "Switch this session to Serial?");
    EXPECT_EQ(f.context->alerts[0].escapeIndex(), 1);
    EXPECT_EQ(switches, 0);
    const SessionLinkState link = f.session.linkState();
    EXPECT_EQ(link.transport, LinkTransport::network);
    EXPECT_TRUE(link.network.connected);
    EXPECT_EQ(link.network.ipAddress, "127.0.0.1");
    EXPECT_EQ(link.network.ipPort, guest.serverPort());
    EXPECT_EQ(peer->state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(network->isChecked());
    EXPECT_FALSE(serial->isChecked());
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Network Connected");
    EXPECT_FALSE(f.find<QComboBox>(mainWindowId::diskAddressing)->isEnabled());
    EXPECT_TRUE(text(f, mainWindowId::diskAddressingHint)
                    .endsWith("Disconnect to change disk addressing for this profile."));
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-live");
    QApplication::setPalette(darkPalette());
    f.settle();
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-live-dark");
    setTextScale(f.view.get(), 1.8);
    f.settle();
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-live-dark-180");
    QApplication::setPalette(lightPalette());
    f.session.disconnectNetwork();
}

// Connect while connected is the one-press reconnect: the old connection closes and a new one opens
// to the typed endpoint, its blanks trimmed (an address with blanks cannot be reached).
TEST(ConnectionSheet, NetworkConnectWhileConnectedOpensANewConnection) {
    QTcpServer guest;
    ASSERT_TRUE(guest.listen(QHostAddress::LocalHost));
    MainWindowFixture f;
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    f.document.tcpDriver().configure("127.0.0.1", guest.serverPort(), false);
    f.makeView();
    f.view->openConnection();
    f.settle();
    auto* connectButton = f.find<QPushButton>(mainWindowId::networkConnect);
    QLineEdit* address = f.find<QLineEdit>(mainWindowId::ipAddress);
    ASSERT_TRUE(connectButton && address);
    address->selectAll();
    QTest::keyClicks(address, " 127.0.0.1 ");
    connectButton->click();
    ASSERT_TRUE(f.waitFor([&] { return guest.hasPendingConnections(); }));
    QTcpSocket* first = guest.nextPendingConnection();
    ASSERT_TRUE(f.waitFor([&] { return f.session.linkState().network.connected; }));
    EXPECT_EQ(f.session.linkState().network.ipAddress, "127.0.0.1");

    ASSERT_TRUE(connectButton->isEnabled());
    connectButton->click();
    ASSERT_TRUE(f.waitFor([&] { return guest.hasPendingConnections(); }));
    QTcpSocket* second = guest.nextPendingConnection();
    EXPECT_TRUE(f.waitFor([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    ASSERT_TRUE(f.waitFor([&] { return f.session.linkState().network.connected; }));
    f.find<QPushButton>(mainWindowId::networkDisconnect)->click();
    EXPECT_FALSE(f.session.linkState().network.connectionRequested);
}

// The sheet shows its whole card while the screen has room, so the fields never hide behind a
// scroll bar on an ordinary screen; on a short screen (or at a large text size) the card scrolls.
TEST(ConnectionSheet, TheCardTakesItsWholeHeightWhileTheScreenHasRoom) {
    struct Case {
        int card, screen, chrome, expected;
    };
    for (const Case& c : {Case{600, 1000, 200, 600}, Case{600, 700, 200, 500}, Case{600, 300, 200, 200},
                          Case{150, 300, 200, 150}}) {
        EXPECT_EQ(connectionCardHeight(c.card, c.screen, c.chrome), c.expected)
            << c.card << " in " << c.screen << " beside " << c.chrome;
    }
}

// The sheet's size hint holds its whole card, the Connect and Disconnect row included, for either
// transport, at the normal and the largest text size, also when the transport or the size changes
// while it is open (as long as the screen has room: a short screen makes the card scroll). Every text
// of the sheet takes the size but the addressing hint, which keeps the caption's.
TEST(ConnectionSheet, TheSheetFitsItsWholeCardAtEveryTextSizeAndTransport) {
    MainWindowFixture f;
    f.makeView();
    f.view->openConnection();
    f.settle();
    ConnectionSheet* sheet = f.view->connectionSheet();
    ASSERT_TRUE(sheet);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    const int screenHeight = sheet->screen()->availableGeometry().height();
    const auto expectWhole = [&](const QString& button, const std::string& when) {
        f.settle();
        sheet->resize(sheet->sizeHint());
        f.settle();
        const QWidget* card = scroll->widget();
        const int needed = card->hasHeightForWidth() ? card->heightForWidth(scroll->viewport()->width())
                                                     : card->sizeHint().height();
        if (needed + 300 > screenHeight) {
            // No room on this screen: the card scrolls, and the sheet still fits the screen.
            EXPECT_LE(sheet->height(), screenHeight) << when;
            return;
        }
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << when;
        QWidget* row = f.find<QPushButton>(button);
        ASSERT_TRUE(row) << when;
        const QRect shown(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << when;
    };
    for (const double scale : {1.0, 1.8}) {
        setTextScale(f.view.get(), scale);
        const std::string at = " at " + std::to_string(scale);
        f.document.setConnectionType(TessarineDocument::ConnectionType::serial);
        expectWhole(mainWindowId::serialDisconnect, "serial" + at);
        EXPECT_EQ(f.find<QComboBox>(mainWindowId::serialBaud)->parentWidget()->width(),
                  static_cast<int>(160 * scale))
            << at;
        // Switched while the sheet is open, the longer network card still shows whole.
        f.document.setConnectionType(TessarineDocument::ConnectionType::network);
        expectWhole(mainWindowId::networkDisconnect, "network" + at);
        for (const QString& name :
             {mainWindowId::connectionTypeSerial, mainWindowId::connectionTypeNetwork,
              mainWindowId::diskAddressing, mainWindowId::ipAddress, mainWindowId::ipPort}) {
            QWidget* text = f.find<QWidget>(name);
            ASSERT_TRUE(text) << name.toStdString();
            EXPECT_EQ(QFontInfo(text->font()).pixelSize(),
                      scaledPointSize(textRoleFont(TextRole::body).size, scale))
                << name.toStdString() << at;
        }
        const QFont caption = text(f, mainWindowId::diskAddressingHint).isEmpty()
                                  ? QFont()
                                  : f.find<QLabel>(mainWindowId::diskAddressingHint)->font();
        EXPECT_EQ(QFontInfo(caption).pixelSize(), scaledPointSize(textRoleFont(TextRole::caption).size, 1.0))
            << at;
        saveScreenshot(*sheet, scale == 1.0 ? "connection-sheet-fits-100" : "connection-sheet-fits-180");
        QApplication::setPalette(darkPalette());
        f.settle();
        viewTest::expectReadable(sheet, "dark" + at);
        saveScreenshot(*sheet,
                       scale == 1.0 ? "connection-sheet-fits-100-dark" : "connection-sheet-fits-180-dark");
        f.document.setConnectionType(TessarineDocument::ConnectionType::serial);
        expectWhole(mainWindowId::serialDisconnect, "serial, dark" + at);
        saveScreenshot(*sheet, scale == 1.0 ? "connection-sheet-serial-100-dark"
                                            : "connection-sheet-serial-180-dark");
        QApplication::setPalette(lightPalette());
        f.settle();
    }
}
