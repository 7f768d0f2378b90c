/*
 * Checks what the main window's view shows at first, when it builds its panels, and how its disk
 * error banner, counters and connection bar follow the drivers. Tests change the document or its
 * host, or click a widget, settle the fixture where the view needs time to catch up, and then read
 * labels and visibility through text and shown. CountingPanels replaces the real panels where the
 * number of builds matters. The last test runs a network session against a FakeGuest on its own
 * thread while the test thread waits for the results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeGuest.h"
#include "MainWindowTestSupport.h"
#include "Model/Engine/TessarineHost.h"
#include "ui/MainWindow/ConnectionSheet.h"
#include "ui/MainWindow/MainWindowIdentifiers.h"

namespace {

// A missing label gives a marker holding its name instead of a null dereference, so a failed
// comparison prints which widget was absent.
QString text(MainWindowFixture& f, const QString& name) {
    QLabel* label = f.find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// Visibility is judged relative to the view, so it does not depend on the window itself being on
// screen. A widget that doesn't exist also gives false; where existence matters, a test has to
// look it up as well.
bool shown(MainWindowFixture& f, const QString& name) {
    QWidget* widget = f.find<QWidget>(name);
    return widget && widget->isVisibleTo(f.view.get());
}

} // namespace

TEST(ContentView, FirstDisplayShowsTheSystemPresentationTheDisksPageAndNoSheet) {
    MainWindowFixture f;
    f.makeView();
    // Nothing is stored by this test before makeView, so these are the values the view starts with
    // when no choice has been made.
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::system);
    EXPECT_EQ(f.view->page(), TessarinePage::disks);
    EXPECT_FALSE(f.view->isConnectionSheetOpen());
    EXPECT_EQ(f.view->minimumSize(), QSize(760, 560));
    EXPECT_TRUE(shown(f, mainWindowId::systemView));
    EXPECT_FALSE(shown(f, mainWindowId::full));
    EXPECT_FALSE(shown(f, mainWindowId::diskErrorBanner));
    EXPECT_EQ(text(f, mainWindowId::diskCount), "0 of 4 disks inserted");
    EXPECT_EQ(text(f, mainWindowId::counters), "Read 0 · Written 0");

    // The choice is kept for the next launch; hidden pages stay built.
    f.find<QPushButton>(mainWindowId::presentationFull)->click();
    EXPECT_EQ(f.defaults->value("tessarinePresentation").toString(), "full");
    EXPECT_TRUE(shown(f, mainWindowId::pageContent(TessarinePage::disks)));
    // The lookup is needed beside the next line, since shown would also be false for a page that
    // was never created.
    EXPECT_NE(f.find<QWidget>(mainWindowId::pageContent(TessarinePage::midi)), nullptr);
    EXPECT_FALSE(shown(f, mainWindowId::pageContent(TessarinePage::midi)));
    saveScreenshot(*f.view, "main-full-disks");
}

// Counts the panels each factory made; every panel is a plain widget named after its page.
struct CountingPanels {
    // Keyed by the name given to counting. A factory that was never called has no entry, so
    // comparing the whole map also proves that no other panel was built.
    std::map<QString, int> made;

    // The returned factory captures this, so the CountingPanels object must stay alive and in
    // place for as long as a factory may be called. Each call makes a new widget without a parent,
    // leaving its placement to the caller.
    ContentViewPanels::Factory counting(const QString& name) {
        return [this, name](ContentView&, const ViewContext&) -> QWidget* {
            ++made[name];
            auto* panel = new QWidget;
            panel->setObjectName(name);
            return panel;
        };
    }

    ContentViewPanels panels() {
        ContentViewPanels panels;
        panels.disks = counting(QStringLiteral("disks"));
        panels.terminal = counting(QStringLiteral("terminal"));
        panels.printer = counting(QStringLiteral("printer"));
        panels.midi = counting(QStringLiteral("midi"));
        panels.diagnostics = counting(QStringLiteral("diagnostics"));
        panels.systemView = counting(QStringLiteral("system"));
        return panels;
    }
};

TEST(ContentView, APresentationOrPageIsBuiltWhenFirstShownAndThenKept) {
    // One action on the view and the running totals expected after it.
    struct Step {
        const char* what;
        std::function<void(ContentView&)> act;
        std::map<QString, int> made; // after the step, what each factory has made in all
    };
    // The steps share one view, so their order matters and the counts add up. Going back to Disks
    // after MIDI must leave disks at 1; a page rebuilt on each visit would give 2. The last step
    // starts from the System presentation, so showFull has to change presentation and page
    // together, and adds only diagnostics.
    const std::vector<Step> steps = {
        {"first display: the System presentation only", [](ContentView&) {}, {{"system", 1}}},
        {"the Full presentation shows its Disks page",
         [](ContentView& view) { view.setPresentation(TessarinePresentation::full); },
         {{"system", 1}, {"disks", 1}}},
        {"another page",
         [](ContentView& view) { view.showFull(TessarinePage::midi); },
         {{"system", 1}, {"disks", 1}, {"midi", 1}}},
        {"back to a page seen before",
         [](ContentView& view) { view.showFull(TessarinePage::disks); },
         {{"system", 1}, {"disks", 1}, {"midi", 1}}},
        {"the System presentation again",
         [](ContentView& view) { view.setPresentation(TessarinePresentation::system); },
         {{"system", 1}, {"disks", 1}, {"midi", 1}}},
        {"a disk error's way to Diagnostics",
         [](ContentView& view) { view.showFull(TessarinePage::diagnostics); },
         {{"system", 1}, {"disks", 1}, {"midi", 1}, {"diagnostics", 1}}},
    };
    MainWindowFixture f;
    CountingPanels counting;
    f.makeView(counting.panels());
    for (const Step& step : steps) {
        step.act(*f.view);
        // Lets pending work finish before counting, so a panel built late is not missed.
        MainWindowFixture::settle();
        EXPECT_EQ(counting.made, step.made) << step.what;
        // The page shown holds its panel, shown with it.
        if (f.view->presentation() == TessarinePresentation::full) {
            const QString page = mainWindowId::pageContent(f.view->page());
            auto* place = f.find<QWidget>(page);
            ASSERT_NE(place, nullptr) << step.what;
            // findChildren searches all levels, and the counting panels have no children, so
            // exactly one result means the page holds its panel and nothing else.
            EXPECT_EQ(place->findChildren<QWidget*>().size(), 1) << step.what;
            EXPECT_TRUE(shown(f, page)) << step.what;
        }
    }
}

TEST(ContentView, ALastDiskErrorShowsTheBannerWhoseButtonOpensDiagnostics) {
    MainWindowFixture f;
    f.makeView();
    // A copy of the host's statistics: changing its fields has no effect until setStatistics hands
    // the whole value back.
    auto statistics = f.document.serialDriver().host().statistics.get();
    statistics.lastError = 244;
    statistics.lastErrorDrive = 1;
    // The banner depends on this flag, not just on the error number; the end of the test clears it
    // alone and the banner goes.
    statistics.lastErrorStands = true;
    f.document.serialDriver().host().setStatistics(statistics);
    f.settle();
    ASSERT_TRUE(shown(f, mainWindowId::diskErrorBanner));
    // Error 244 on drive 1 becomes "244 on TS1" followed by the cause. Only the beginning is
    // compared, so any wording after the cause is left open.
    EXPECT_TRUE(
        text(f, mainWindowId::diskError).startsWith("Last disk error: 244 on TS1: a sector arrived damaged"));
    saveScreenshot(*f.view, "main-system-disk-error");

    f.find<QPushButton>(mainWindowId::showDiagnostics)->click();
    EXPECT_EQ(f.view->presentation(), TessarinePresentation::full);
    EXPECT_EQ(f.view->page(), TessarinePage::diagnostics);
    EXPECT_TRUE(shown(f, mainWindowId::pageContent(TessarinePage::diagnostics)));
    EXPECT_FALSE(shown(f, mainWindowId::pageContent(TessarinePage::disks)));
    // The tab has to follow a page change that did not come from clicking it.
    EXPECT_TRUE(f.find<QPushButton>(mainWindowId::pageTab(TessarinePage::diagnostics))->isChecked());
    saveScreenshot(*f.view, "main-full-diagnostics");

    // lastError and lastErrorDrive still hold 244 and 1 here, so hiding the banner rests on the
    // flag.
    statistics.lastErrorStands = false; // the drive read again
    f.document.serialDriver().host().setStatistics(statistics);
    f.settle();
    EXPECT_FALSE(shown(f, mainWindowId::diskErrorBanner));
}

// A guest reading an empty drive: the banner names the drive and the cause, can be dismissed, and
// comes back only when the error happens again after the drive has read successfully.
TEST(ContentView, ADiskErrorFromAGuestIsDismissedAndClearsOnceTheDriveReadsAgain) {
    MainWindowFixture f;
    f.makeView();
    TessarineHost& host = f.document.serialDriver().host();
    // One read-extended exchange of LSN 0 whose sector is all zeros (checksum 0).
    auto guestReads = [&host](std::uint8_t drive) {
        // Goes straight into the host, so the exchange needs no connected driver. The checksum
        // must follow the request, as it answers the sector just read.
        const FakeGuest::Bytes frame = FakeGuest::readExFrame(drive, 0);
        host.send(frame);
        const FakeGuest::Bytes checksum{0, 0};
        host.send(checksum);
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Drive 2 has no disk yet, so this read fails and raises error 240.
    guestReads(2);
    f.settle();
    ASSERT_TRUE(shown(f, mainWindowId::diskErrorBanner));
    EXPECT_EQ(text(f, mainWindowId::diskError), "Last disk error: 240 on TS2: no disk inserted");
    saveScreenshot(*f.view, "main-system-disk-error-words");

    // A disk inserted before the guest reads again leaves the reason as it was when the error happened.
    const QString image = folder.filePath("disk.dsk");
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four sectors of 256 bytes, 1024 in all. They must be zeros, because guestReads sends a
    // checksum of 0 for LSN 0 and another content would not match it.
    file.write(QByteArray(256 * 4, '\0'));
    // Closed before insertion so the buffered bytes are in the file when the host opens it.
    file.close();
    host.insertVirtualDisk(2, image.toStdString());
    f.settle();
    EXPECT_EQ(text(f, mainWindowId::diskError), "Last disk error: 240 on TS2: no disk inserted");
    // Empties the drive again, so the read after the dismissal meets the same error as the first.
    host.ejectVirtualDisk(2);
    f.settle();

    f.find<QPushButton>(mainWindowId::dismissDiskError)->click();
    f.settle();
    EXPECT_FALSE(shown(f, mainWindowId::diskErrorBanner));
    guestReads(2); // the same error again while it stands stays dismissed
    f.settle();
    EXPECT_FALSE(shown(f, mainWindowId::diskErrorBanner));

    // Inserting the disk is not enough: it takes the successful read that follows to end the
    // standing error.
    host.insertVirtualDisk(2, image.toStdString());
    guestReads(2);
    f.settle();
    EXPECT_FALSE(host.statistics().lastErrorStands);
    // The error has ended in between, so the same failure on the same drive now counts as a new
    // one and the earlier dismissal no longer hides it.
    host.ejectVirtualDisk(2);
    guestReads(2);
    f.settle();
    EXPECT_TRUE(shown(f, mainWindowId::diskErrorBanner));
}

TEST(ContentView, ConnectionBarFollowsTheTransportAndOpensTheSheetWhenNoEndpointIsSet) {
    MainWindowFixture f;
    f.defaults->setValue("tessarinePresentation", "full");
    // The summary drops the directory: "/dev/ttyUSB0" at 115200 is shown as "ttyUSB0 · 115200
    // baud".
    f.document.serialDriver().configure("/dev/ttyUSB0", 115200, false);
    f.makeView();
    EXPECT_EQ(text(f, mainWindowId::connectionStatus), "Disconnected");
    EXPECT_EQ(text(f, mainWindowId::connectionSummary), "ttyUSB0 · 115200 baud");
    EXPECT_EQ(f.find<QPushButton>(mainWindowId::connectionConnect)->text(), "Connect");
    EXPECT_EQ(f.find<QPushButton>(mainWindowId::connectionConnect)->property("symbol").toString(), "power");

    // With no address the summary puts its placeholder where the address would stand and still
    // appends the port, giving "No network endpoint:6809".
    f.document.tcpDriver().configure("", 6809, false);
    f.document.setConnectionType(TessarineDocument::ConnectionType::network);
    f.settle();
    EXPECT_EQ(text(f, mainWindowId::connectionSummary), "No network endpoint:6809");
    // There is nothing to connect to, so the button opens the sheet, and the driver must not be
    // left with a pending request.
    f.find<QPushButton>(mainWindowId::connectionConnect)->click();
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
        // Eighteen sectors, each byte holding the drive number, which is more than enough for LSN
        // 0 to 6 read below.
        file.write(QByteArray(256 * 18, static_cast<char>(drive)));
        file.close();
        f.document.tcpDriver().host().insertVirtualDisk(drive, path.toStdString());
    }
    // Created before the sheet is filled in, because the port typed there is the guest's own.
    FakeGuest guest;
    f.find<QPushButton>(mainWindowId::connectionConfigure)->click();
    ASSERT_TRUE(f.view->isConnectionSheetOpen());
    f.find<QPushButton>(mainWindowId::connectionTypeNetwork)->click();
    f.settle();
    QLineEdit* address = f.find<QLineEdit>(mainWindowId::ipAddress);
    QLineEdit* port = f.find<QLineEdit>(mainWindowId::ipPort);
    ASSERT_TRUE(address && port);
    // Selects the present text so that the typed address replaces it instead of being added to it;
    // the port field needs the same.
    address->selectAll();
    QTest::keyClicks(address, "127.0.0.1");
    port->selectAll();
    QTest::keyClicks(port, QString::number(guest.port()));
    f.find<QPushButton>(mainWindowId::networkConnect)->click();

    // Both atomics are written by the guest's thread and read by this one.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    // The guest's side runs apart so that this thread can stay in waitFor while the host answers.
    std::thread guestThread([&] {
        if (guest.acceptHost()) {
            for (std::uint32_t lsn = 0; lsn < 7; ++lsn) {
                // The drive alternates with the sector number: LSN 0, 2, 4 and 6 come from drive 0
                // and 1, 3 and 5 from drive 1, seven reads in all.
                auto read = guest.readSector(lsn % 2, lsn);
                if (read && read->status == 0) {
                    ++reads;
                }
            }
        }
        // Set even when no host was accepted, so a failed connection ends the wait and shows up as
        // too few reads.
        done = true;
    });
    const bool finished = f.waitFor([&] { return done.load(); });
    // Joined before the assertion, which may return from the test: destroying a std::thread that
    // is still joinable terminates the program, and the thread also refers to locals of this
    // function.
    guestThread.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(reads.load(), 7);
    // Waits once more because the label may lag behind the guest's last read.
    ASSERT_TRUE(f.waitFor([&] { return text(f, mainWindowId::counters) == "Read 7 · Written 0"; }));
    EXPECT_EQ(text(f, mainWindowId::diskCount), "2 of 4 disks inserted");
    EXPECT_EQ(text(f, mainWindowId::connectionStatus), "Connected");
    EXPECT_EQ(text(f, mainWindowId::connectionCardStatus), "Network Connected");
    EXPECT_EQ(text(f, mainWindowId::networkStatus),
              QStringLiteral("Connected to 127.0.0.1:%1").arg(guest.port()));
    EXPECT_FALSE(address->isEnabled());
    EXPECT_FALSE(port->isEnabled());
    saveScreenshot(*f.view->connectionSheet(), "connection-sheet-network-connected");

    f.find<QPushButton>(mainWindowId::connectionDone)->click();
    f.settle();
    EXPECT_FALSE(f.view->isConnectionSheetOpen());
    // The bar uses one button both ways, so the click below withdraws the connection request
    // instead of making one.
    EXPECT_EQ(f.find<QPushButton>(mainWindowId::connectionConnect)->text(), "Disconnect");
    saveScreenshot(*f.view, "main-full-connected");
    f.find<QPushButton>(mainWindowId::connectionConnect)->click();
    EXPECT_FALSE(f.document.tcpDriver().connectionRequested());
}
