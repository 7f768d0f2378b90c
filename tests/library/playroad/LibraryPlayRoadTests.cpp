/*
 * Follows a library release from the model down to the guest machine. The companion double answers
 * over the socket, the model plays the release, the insertion mounts the exported disk in a chosen
 * drive, and the guest then reads sectors over the serial line. A second test lets the double
 * serve its own library and fetches the manuals as files. The companion, the session and the link
 * must be set up in that order before the model loads.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <numeric>

#include "CatalogFixture.h"
#include "HostTestSupport.h"
#include "IntegrationTestSupport.h"
#include "PlayRoadSupport.h"
#include "library/SoftwareLibraryModel.h"

using namespace std::chrono_literals;
using play_road::stamped;

namespace {
// A 35-track disk whose every byte of sector n is n modulo 256.
QByteArray labelledDisk() {
    QByteArray disk(161'280, 0);
    // 35 tracks of 18 sectors make 630 sectors, and 630 × 256 bytes is the 161,280 allocated
    // above. Sector 3 fills bytes 768 to 1023 with the value 3; sector 256 starts again at 0. A
    // read from the wrong place therefore shows in the data.
    for (int sector = 0; sector < 630; ++sector) {
        std::fill(disk.begin() + sector * 256, disk.begin() + (sector + 1) * 256, char(sector % 256));
    }
    return disk;
}
} // namespace

TEST(LibraryPlayRoad, APlayedReleaseIsServedToTheGuestFromTheChosenDrive) {
    integration_test::Harness harness;
    integration_test::Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();
    companion.registerSession(document.session);
    // Collects what the server sends back to the guest, one entry for each reply.
    RecordingDelegate guest;
    document.serial.setDelegate(&guest);

    const std::string exported = harness.folder.write("CAFE.DSK", labelledDisk());
    // Drive 2 is chosen instead of the first one, so a mount that ignored the choice would fail
    // the read below. The snapshot and install answers already list rel-cafe as installed, and
    // exportDisk points to the file just written.
    play_road::LibraryOverDouble road(
        harness, document, 2,
        {{"snapshot", play_road::snapshotOf(fixture::catalogText(), "rel-cafe")},
         {"status", stamped()},
         {"install", play_road::snapshotOf(fixture::catalogText(), "rel-cafe")},
         {"diskMembers", play_road::oneDisk("CAFE.DSK")},
         {"exportDisk", play_road::exportedCopy(exported)}});
    ASSERT_TRUE(road.listening);
    library::SoftwareLibraryModel& model = *road.model;

    integration_test::run(model.load());
    ASSERT_TRUE(model.catalog()) << model.error().value_or("").toStdString();
    const library::SoftwareLibraryRelease* cafe = nullptr;
    for (const auto& title : model.catalog()->titles) {
        for (const auto& release : title.releases()) {
            // Keeps the pointer once found, whatever releases follow. It points into the model's
            // catalog, so it is valid only while that catalog is not replaced.
            cafe = release.id == "rel-cafe" ? &release : cafe;
        }
    }
    ASSERT_TRUE(cafe);
    model.installations().play(*cafe);
    // play() reports its result later through one of two messages. Waiting for either lets a
    // failure show its text at once instead of running into the timeout.
    ASSERT_TRUE(integration_test::spinUntil(
        [&] { return model.installations().launchMessage() || model.installations().launchError(); }));
    ASSERT_FALSE(model.installations().launchError()) << model.installations().launchError()->toStdString();
    EXPECT_EQ(*model.installations().launchMessage(),
              "The disk is inserted. Follow the loading instructions on your CoCo.");
    EXPECT_EQ(companion.statusMessage(), "Inserted a separate library copy in TS2. Reset or return the CoCo "
                                         "to BASIC before using changed media.");

    // The guest reads sector 3 of TS2 (READEX, drive 2, LSN 3) and gets the exported bytes.
    const Bytes frame{0xD2, 2, 0, 0, 3};
    document.serial.send(ByteView(frame.data(), frame.size()));
    ASSERT_EQ(guest.replies.size(), 1u);
    EXPECT_EQ(guest.replies[0], Bytes(256, 3));
    // The guest confirms a READEX with the sum of the bytes it received: 256 bytes of value 3 give
    // 768, or 0x0300, sent as 3 and then 0.
    const unsigned sum = 3 * 256;
    const Bytes checksum{std::uint8_t(sum >> 8), std::uint8_t(sum)};
    document.serial.send(ByteView(checksum.data(), checksum.size()));
    // The server waits for the checksum before its second reply, a single zero byte that reports
    // success. That is why only one reply was there after the command.
    ASSERT_EQ(guest.replies.size(), 2u);
    EXPECT_EQ(guest.replies[1], Bytes{0});
}

TEST(LibraryPlayRoad, TheDoublesOwnLibraryPassesTheCatalogChecksAndHandsOverItsManuals) {
    integration_test::Harness harness;
    integration_test::Document& document = harness.addDocument();
    harness.companion().registerSession(document.session);
    // No answers are scripted here, so the catalog checks run on the library that the double
    // itself provides.
    play_road::LibraryOverDouble road(harness, document, 0, play_road::LibraryOverDouble::OwnLibrary{});
    ASSERT_TRUE(road.listening);
    library::SoftwareLibraryModel& model = *road.model;

    integration_test::run(model.load());
    ASSERT_TRUE(model.catalog()) << model.error().value_or("").toStdString();
    // Indexes the releases by name with pointers into the model's catalog. Two releases of the
    // same name would collapse into one entry, which the size check below would reveal.
    std::map<std::string, const library::SoftwareLibraryRelease*> releases;
    std::vector<std::string> titles;
    for (const auto& title : model.catalog()->titles) {
        titles.push_back(title.name());
        for (const auto& release : title.releases()) {
            releases[release.name] = &release;
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Moonlit Maze", "Harbor Lights", "My Notes Disk"}));
    ASSERT_EQ(releases.size(), 3u);
    const auto maze = releases.at("Moonlit Maze")->ownedGame();
    ASSERT_TRUE(maze);
    EXPECT_EQ(maze->disks.size(), 2u);
    EXPECT_TRUE(releases.at("My Notes Disk")->isPersonal());

    // Both manuals of the single-disk release are handed over as files of their kind.
    CompanionLibraryTransportAccess access(CompanionTransport::Client(road.link.configuration()));
    std::vector<std::string> starts;
    for (const auto& asset : releases.at("Harbor Lights")->assets) {
        ASSERT_TRUE(asset.isManual() && asset.manualURL);
        CompanionLibraryRequest request(CompanionLibraryRequest::Operation::manual);
        request.assetID = asset.id;
        CompanionLibraryResponse answer;
        // The lambda captures by reference and is called on the spot. Its temporary lives until
        // the end of this statement, so run() must finish the task here; a task kept for later
        // would refer to a destroyed closure.
        integration_test::run([&]() -> QCoro::Task<> { answer = co_await access.libraryRequest(request); }());
        ASSERT_TRUE(answer.assetFileURL && answer.assetFileURL->isLocalFile());
        QFile file(answer.assetFileURL->toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Eight bytes are enough to tell the kinds apart: one manual starts with plain text, the
        // other with a PDF header. They are compared in the order of the release's assets.
        starts.push_back(file.read(8).toStdString());
    }
    EXPECT_EQ(starts, (std::vector<std::string>{"HARBOR L", "%PDF-1.4"}));
}
