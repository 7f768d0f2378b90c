#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeGuest.h"
#include "MainWindowTestSupport.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/MainWindow/ConnectionSheet.h"

namespace {

QString text(MainWindowFixture& f, const char* name) {
    QLabel* label = f.find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
}

bool shown(MainWindowFixture& f, const char* name) {
    QWidget* widget = f.find<QWidget>(name);
    return widget && widget->isVisibleTo(f.view.get());
}

} // namespace

TEST(ContentView, FirstDisplayShowsTheSystemPresentationTheDisksPageAndNoSheet) {
    MainWindowFixture f;
    f.makeView();
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::system);
    EXPECT_EQ(f.view->page(), TessarinePage::disks);
    EXPECT_FALSE(f.view->isConnectionSheetOpen());
    EXPECT_EQ(f.view->minimumSize(), QSize(760, 560));
    EXPECT_TRUE(shown(f, "tessarine-system-view"));
    EXPECT_FALSE(shown(f, "tessarine-full"));
    EXPECT_FALSE(shown(f, "tessarine-disk-error-banner"));
    EXPECT_EQ(text(f, "tessarine-disk-count"), "0 of 4 disks inserted");
    EXPECT_EQ(text(f, "tessarine-counters"), "Read 0 · Written 0");

    // The choice is kept for the next launch; hidden pages stay built.
    f.find<QPushButton>("tessarine-presentation-full")->click();
    EXPECT_EQ(f.defaults->value("tessarinePresentation").toString(), "full");
    EXPECT_TRUE(shown(f, "tessarine-page-content-disks"));
    EXPECT_NE(f.find<QWidget>("tessarine-page-content-midi"), nullptr);
    EXPECT_FALSE(shown(f, "tessarine-page-content-midi"));
    saveScreenshot(*f.view, "main-full-disks");
}

TEST(ContentView, ALastDiskErrorShowsTheBannerWhoseButtonOpensDiagnostics) {
    MainWindowFixture f;
    f.makeView();
    auto statistics = f.document.serialDriver().host().statistics.get();
    statistics.lastError = 244;
    f.document.serialDriver().host().setStatistics(statistics);
    f.settle();
    ASSERT_TRUE(shown(f, "tessarine-disk-error-banner"));
    EXPECT_EQ(text(f, "tessarine-disk-error"), "Last disk error: 244");
    saveScreenshot(*f.view, "main-system-disk-error");

    f.find<QPushButton>("tessarine-show-diagnostics")->click();
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::full);
    EXPECT_EQ(f.view->page(), TessarinePage::diagnostics);
    EXPECT_TRUE(shown(f, "tessarine-page-content-diagnostics"));
    EXPECT_FALSE(shown(f, "tessarine-page-content-disks"));
    EXPECT_TRUE(f.find<QPushButton>("tessarine-page-diagnostics")->isChecked());
    saveScreenshot(*f.view, "main-full-diagnostics");

    statistics.lastError = 0;
    f.document.serialDriver().host().setStatistics(statistics);
    f.settle();
    EXPECT_FALSE(shown(f, "tessarine-disk-error-banner"));
}

TEST(ContentView, ConnectionBarFollowsTheTransportAndOpensTheSheetWhenNoEndpointIsSet) {
    MainWindowFixture f;
    f.defaults->setValue("tessarinePresentation", "full");
    f.document.serialDriver().configure("/dev/ttyUSB0", 115200, false);
    f.makeView();
    EXPECT_EQ(text(f, "tessarine-connection-status"), "Disconnected");
    EXPECT_EQ(text(f, "tessarine-connection-summary"), "ttyUSB0 · 115200 baud");
    EXPECT_EQ(f.find<QPushButton>("tessarine-connection-connect")->text(), "Connect");
    EXPECT_EQ(f.find<QPushButton>("tessarine-connection-connect")->property("symbol").toString(), "power");

    f.document.tcpDriver().configure("", 6809, false);
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    f.settle();
    EXPECT_EQ(text(f, "tessarine-connection-summary"), "No network endpoint:6809");
    f.find<QPushButton>("tessarine-connection-connect")->click();
    EXPECT_TRUE(f.view->isConnectionSheetOpen());
    EXPECT_FALSE(f.document.tcpDriver().connectionRequested());
}

// The whole road on loopback: the sheet connects the network driver to a fake guest, the bar says
// so, the fields lock, and the strip counts the guest's reads of two inserted disks.
TEST(ContentView, ARealSessionConnectsFromTheSheetAndCountsTheGuestsReads) {
    MainWindowFixture f;
    f.defaults->setValue("tessarinePresentation", "full");
    f.makeView();
    QTemporaryDir images;
    for (int drive : {0, 1}) {
        const QString path = images.filePath(QStringLiteral("disk%1.dsk").arg(drive));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(256 * 18, static_cast<char>(drive)));
        file.close();
        f.document.tcpDriver().host().insertVirtualDisk(drive, path.toStdString());
    }
    FakeGuest guest;
    f.find<QPushButton>("tessarine-connection-configure")->click();
    ASSERT_TRUE(f.view->isConnectionSheetOpen());
    f.find<QPushButton>("tessarine-connection-type-network")->click();
    f.settle();
    QLineEdit* address = f.find<QLineEdit>("tessarine-ip-address");
    QLineEdit* port = f.find<QLineEdit>("tessarine-ip-port");
    ASSERT_TRUE(address && port);
    address->selectAll();
    QTest::keyClicks(address, "127.0.0.1");
    port->selectAll();
    QTest::keyClicks(port, QString::number(guest.port()));
    f.find<QPushButton>("tessarine-network-connect")->click();

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread guestThread([&] {
        if (guest.acceptHost()) {
            for (std::uint32_t lsn = 0; lsn < 7; ++lsn) {
                auto read = guest.readSector(lsn % 2, lsn);
                if (read && read->status == 0) {
                    ++reads;
                }
            }
        }
        done = true;
    });
    const bool finished = f.waitFor([&] { return done.load(); });
    guestThread.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(reads.load(), 7);
    ASSERT_TRUE(f.waitFor([&] { return text(f, "tessarine-counters") == "Read 7 · Written 0"; }));
    EXPECT_EQ(text(f, "tessarine-disk-count"), "2 of 4 disks inserted");
    EXPECT_EQ(text(f, "tessarine-connection-status"), "Connected");
    EXPECT_EQ(text(f, "tessarine-connection-card-status"), "Network Connected");
    EXPECT_EQ(text(f, "tessarine-network-status"),
              QStringLiteral("Connected to 127.0.0.1:%1").arg(guest.port()));
    EXPECT_FALSE(address->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-connected");

    f.find<QPushButton>("tessarine-connection-done")->click();
    f.settle();
    EXPECT_FALSE(f.view->isConnectionSheetOpen());
    EXPECT_EQ(f.find<QPushButton>("tessarine-connection-connect")->text(), "Disconnect");
    saveScreenshot(*f.view, "main-full-connected");
    f.find<QPushButton>("tessarine-connection-connect")->click();
    EXPECT_FALSE(f.document.tcpDriver().connectionRequested());
}
