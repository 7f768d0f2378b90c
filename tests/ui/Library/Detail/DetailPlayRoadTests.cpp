#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "CatalogFixture.h"
#include "FakePrompts.h"
#include "HostTestSupport.h"
#include "IntegrationTestSupport.h"
#include "PlayRoadSupport.h"
#include "ViewTestSupport.h"
#include "library/SoftwareLibraryModel.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Library/Detail/DetailIdentifiers.h"
#include "ui/Library/Detail/ReleaseDetailPane.h"

// The road a user takes in the detail pane, offscreen, against the companion double over the real
// socket: install a release and watch its progress, play it, and a guest of the connected session
// reads the inserted copy's first sector from the drive the window chose.

namespace id = detailId;

using play_road::stamped;

namespace {
// A 35-track disk whose first sector holds "CAFE" and then the bytes 4, 5, 6 ...
QByteArray labelledDisk() {
    QByteArray disk(161'280, 0);
    for (int offset = 0; offset < 256; ++offset) {
        disk[offset] = char(offset);
    }
    disk.replace(0, 4, "CAFE");
    return disk;
}
} // namespace

TEST(ReleaseDetailPlayRoad, InstallWatchProgressPlayAndTheGuestReadsTheDisk) {
    integration_test::Harness harness;
    integration_test::Document& document = harness.addDocument();
    document.state.connected = true;
    harness.companion().registerSession(document.session);
    RecordingDelegate guest;
    document.serial.setDelegate(&guest);

    const QByteArray disk = labelledDisk();
    const std::string exported = harness.folder.write("CAFE.DSK", disk);
    CompanionLibraryResponse installing = stamped();
    installing.isInstalling = true;
    installing.progress =
        SoftwareLibraryInstallProgress{SoftwareLibraryInstallProgress::Stage::downloading, 80'640, 161'280};
    play_road::LibraryOverDouble road(
        harness, document, 1,
        {{"snapshot", play_road::snapshotOf(fixture::catalogText(), std::nullopt)},
         {"status", stamped()},
         {"install", installing},
         {"installStatus",
          play_road::snapshotOf(fixture::catalogText(), "rel-cafe",
                                QUrl::fromLocalFile(QString::fromStdString(harness.folder.path().string())))},
         {"diskMembers", play_road::oneDisk("CAFE.DSK")},
         {"exportDisk", play_road::exportedCopy(exported)}});
    ASSERT_TRUE(road.listening);
    library::SoftwareLibraryModel& model = *road.model;
    SteppedScheduler& scheduler = road.scheduler;
    integration_test::run(model.load());
    ASSERT_TRUE(model.catalog()) << model.error().value_or("").toStdString();

    FakeViewContext context;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new ReleaseDetailPane(context, model, &window);
    layout->addWidget(pane);
    // As the root view does, without its frame pacing.
    QObject::connect(&model, &library::SoftwareLibraryModel::changed, pane, &ReleaseDetailPane::refresh);
    QObject::connect(&model.installations(), &library::LibraryInstallations::changed, pane,
                     &ReleaseDetailPane::refresh);
    QObject::connect(&model.state(), &library::SoftwareLibraryState::changed, pane,
                     &ReleaseDetailPane::refresh);
    viewTest::present(&window, QSize(380, 900));
    model.browse(library::LibraryBrowseQuery::Scope::all, "");
    scheduler.advance(library::SoftwareLibraryModel::filterPause);
    ASSERT_TRUE(integration_test::spinUntil([&] { return !model.filtering(); }));
    model.setSelection("archive.cafe");
    viewTest::settle();

    // Install: the card shows the download's progress until the companion reports it installed.
    QTest::mouseClick(viewTest::find<QPushButton>(pane, id::install), Qt::LeftButton);
    ASSERT_TRUE(
        integration_test::spinUntil([&] { return model.installations().installProgress().has_value(); }));
    viewTest::settle();
    EXPECT_EQ(viewTest::find<SymbolLabel>(pane, id::installStatus)->text(), "Downloading\u2026");
    EXPECT_EQ(viewTest::find<QProgressBar>(pane, id::installProgress)->value(), 500);
    viewTest::screenshot(&window, "library-detail-road-installing");
    scheduler.advance(library::LibraryInstallations::installPollInterval);
    ASSERT_TRUE(integration_test::spinUntil([&] { return !model.installations().installingReleaseID(); }));
    viewTest::settle();
    ASSERT_TRUE(model.installations().installationErrors().empty())
        << model.installations().installationErrors().begin()->second.toStdString();
    EXPECT_EQ(viewTest::find<SymbolLabel>(pane, id::installStatus)->text(), "Installed");

    // Play: the companion is asked again, then the disk is exported and inserted in TS1.
    auto* play = viewTest::find<QPushButton>(pane, id::play);
    EXPECT_EQ(play->text(), "Insert Disk\u2026");
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(
        integration_test::spinUntil([&] { return model.installations().installProgress().has_value(); }));
    scheduler.advance(library::LibraryInstallations::installPollInterval);
    ASSERT_TRUE(integration_test::spinUntil(
        [&] { return model.installations().launchMessage() || model.installations().launchError(); }));
    ASSERT_FALSE(model.installations().launchError()) << model.installations().launchError()->toStdString();
    EXPECT_EQ(*model.installations().launchMessage(),
              "The disk is inserted. Follow the loading instructions on your CoCo.");

    // The guest reads LSN 0 of TS1 (READEX) and gets the exported disk's first sector.
    const Bytes frame{0xD2, 1, 0, 0, 0};
    document.serial.send(ByteView(frame.data(), frame.size()));
    ASSERT_EQ(guest.replies.size(), 1u);
    EXPECT_EQ(guest.replies[0], Bytes(disk.begin(), disk.begin() + 256));
    unsigned sum = 0;
    for (int offset = 0; offset < 256; ++offset) {
        sum += std::uint8_t(disk[offset]);
    }
    const Bytes checksum{std::uint8_t(sum >> 8), std::uint8_t(sum)};
    document.serial.send(ByteView(checksum.data(), checksum.size()));
    ASSERT_EQ(guest.replies.size(), 2u);
    EXPECT_EQ(guest.replies[1], Bytes{0});
}
