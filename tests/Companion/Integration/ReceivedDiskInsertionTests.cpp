/*
 * Covers the way received disks reach a session's drives: the files written under the
 * received-disks root, the recovery copy of a replaced disk, the question put to the user, and the
 * undoing of all of it on failure. Inserting joins a harness with a registered session, and its
 * helpers run receiveCopy or receiveCopies to the end on the event loop. Tests that need a change
 * partway through make it in the validation callback or while a sheet is open. After a failure
 * they compare the drive's path and identity with those from before and expect no transfer folder
 * to remain.
 */
#include "IntegrationTestSupport.h"

#include "Companion/CompanionFailure.h"
#include "Companion/Integration/ReceivedDiskName.h"
#include "Model/Engine/FileError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace integration_test;

namespace {

// Sorted, because a directory is listed in no fixed order and the tests compare whole lists. Files
// and folders both count.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    // The mask drops the file type bits and keeps the permissions, so a folder's mode can be
    // compared with 0700 directly. The structure starts zeroed, so a failed stat reads as mode 0.
    return status.st_mode & 07777;
}

// Used as a validation callback: once it has run, the host is partway through a request.
QCoro::Task<> sendOneByte(TessarineHost* host) {
    const std::uint8_t opcode = 0xD2; // a read that still waits for its drive and sector
    host->send(ByteView(&opcode, 1));
    co_return;
}

// Gives the connection a new identity, as another connection would have. FakeSession reads this
// state through a reference, so the companion sees the change the next time it asks.
QCoro::Task<> reconnect(SessionState* state) {
    state->identity = common::Uuid::random();
    co_return;
}

// The harness must come first, since the document and the companion are made from it. The session
// is registered at once because an unregistered one is cancelled.
struct Inserting {
    Harness harness;
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();

    Inserting() { companion.registerSession(document.session); }

    // Tests using this helper leave the connection out, so the insertion is not tied to one serial
    // connection. The test that ties it calls receiveCopies itself.
    Ran receive(QByteArray data, std::string name, std::int64_t drive,
                std::optional<common::Uuid> connection = std::nullopt) {
        return run(companion.receiveCopy(std::move(data), std::move(name), drive, document.session,
                                         connection, common::CancellationSource()));
    }
    // The validation is awaited inside the insertion, which lets a test change the host or the
    // session after the insertion has begun.
    Ran receiveAll(std::vector<ReceivedDisk> disks, TessarineCompanion::Validation validate = {}) {
        return run(companion.receiveCopies(std::move(disks), document.session, std::nullopt,
                                           std::move(validate), common::CancellationSource()));
    }
    // Returns the path of the mounted file, so a test can later tell whether the drive still holds
    // that very file.
    std::string mount(std::int64_t drive, const std::string& name, std::size_t size, std::uint8_t fill) {
        std::string path = harness.folder.write(name, std::vector<std::uint8_t>(size, fill));
        document.serial.insertVirtualDisk(drive, path);
        return path;
    }
};

TEST(ReceivedDiskInsertion, OneDiskIntoAnEmptyDrive) {
    Inserting test;
    QByteArray data = image(256, 'p');

    Ran ran = test.receive(data, "Games/Pinball.dsk", 2);

    ASSERT_TRUE(ran.finished);
    ASSERT_EQ(failureText(ran.failure), "");
    auto folders = test.harness.transferFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(modeOf(folders[0]), 0700u);
    EXPECT_EQ(namesIn(folders[0]), std::vector<std::string>{"Pinball.dsk"});
    std::string folderName = folders[0].filename().string();
    // A UUID as text: 32 hexadecimal digits and 4 hyphens make 36 characters. The next check finds
    // it in capitals, as turning it to upper case changes nothing.
    EXPECT_EQ(folderName.size(), 36u);
    EXPECT_EQ(QString::fromStdString(folderName).toUpper().toStdString(), folderName);
    auto drive = test.document.serial.firstDrive(2);
    ASSERT_TRUE(drive);
    // The drive uses the stored file itself, and "Games/" has been dropped from the name.
    EXPECT_EQ(drive->imagePath(), (folders[0] / "Pinball.dsk").string());
    EXPECT_EQ(fileBytes(folders[0] / "Pinball.dsk"), data);
}

TEST(ReceivedDiskInsertion, ReplacingADiskKeepsItAsARecoveryCopy) {
    Inserting test;
    // The old disk has 512 bytes of 'w' and the new one 256 of 'n', so neither can pass for the
    // other in the checks below.
    test.mount(1, "Work.dsk", 512, 'w');
    const auto before = test.document.serial.firstDrive(1);
    const common::Uuid oldIdentity = before->mediaIdentity();
    QByteArray data = image(256, 'n');

    Ran ran = test.receive(data, "New.dsk", 1);

    ASSERT_EQ(failureText(ran.failure), "");
    auto folders = test.harness.transferFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(namesIn(folders[0]), (std::vector<std::string>{"New.dsk", "Recovery"}));
    // The recovery copy has a fixed name, whatever the replaced disk was called.
    EXPECT_EQ(fileBytes(folders[0] / "Recovery" / "Previous Disk.dsk"), image(512, 'w'));
    auto after = test.document.serial.firstDrive(1);
    EXPECT_EQ(after->imagePath(), (folders[0] / "New.dsk").string());
    EXPECT_NE(after->mediaIdentity(), oldIdentity);
    // Any hold the insertion took on the drive must be gone once it ends, or the drive would stay
    // locked to the next user.
    EXPECT_FALSE(after->isBeingEdited());
}

TEST(ReceivedDiskInsertion, AGuestByteArrivingDuringTheWriteRollsEverythingBack) {
    Inserting test;
    std::string work = test.mount(0, "Work.dsk", 256, 'w');
    // Taken before the run, because a path alone would not show that the disk had been taken out
    // and put back.
    const common::Uuid identity = test.document.serial.firstDrive(0)->mediaIdentity();
    std::vector<ReceivedDisk> disks(1);
    disks[0].drive = 0;
    disks[0].name = "Game.dsk";
    disks[0].data = image(256, 'g');
    TessarineHost* host = &test.document.serial;

    // The host is idle when the insertion starts and gets its byte only from the callback, so the
    // refusal has to come from a check made after the validation.
    Ran ran = test.receiveAll(std::move(disks), [host] { return sendOneByte(host); });

    EXPECT_EQ(failureText(ran.failure),
              "The CoCo is in the middle of a transaction. Let it finish, then try again.");
    EXPECT_TRUE(test.harness.transferFolders().empty());
    auto drive = test.document.serial.firstDrive(0);
    EXPECT_EQ(drive->imagePath(), work);
    EXPECT_EQ(drive->mediaIdentity(), identity);
    EXPECT_FALSE(drive->isBeingEdited());
}

TEST(ReceivedDiskInsertion, SizesOutsideTheLimitAreRefused) {
    struct Case {
        std::size_t size;
        bool taken;
    };
    // 16777472 is 16777216 + 256: one step of 256 bytes over 16 MiB, while 16 MiB itself is still
    // taken. The two small sizes, 0 and 100, are refused with the same text.
    for (const Case& c : {Case{0, false}, Case{100, false}, Case{16777472, false}, Case{16777216, true}}) {
        // A new fixture for each size, so the folder count and the empty drive belong to this case
        // alone.
        Inserting test;
        Ran ran = test.receive(image(c.size, 'x'), "Big.dsk", 0);
        if (c.taken) {
            EXPECT_EQ(failureText(ran.failure), "") << c.size;
            EXPECT_EQ(test.harness.transferFolders().size(), 1u) << c.size;
            EXPECT_TRUE(test.document.serial.firstDrive(0)) << c.size;
        } else {
            EXPECT_EQ(failureText(ran.failure), "This disk is outside the supported size limit.") << c.size;
            EXPECT_TRUE(test.harness.transferFolders().empty()) << c.size;
            EXPECT_FALSE(test.document.serial.firstDrive(0)) << c.size;
        }
    }
}

// A disk it would replace that is larger than a recovery copy may be (16 MiB) stops the insertion
// before anything changes: the drive keeps its disk and no received files stay behind.
TEST(ReceivedDiskInsertion, AReplacedDiskOver16MiBFailsWithTheExportLimitAndChangesNothing) {
    Inserting test;
    // Mounting accepts this size, so the limit is met only when the insertion has to keep the disk
    // as a recovery copy.
    const std::string work = test.mount(1, "Large.dsk", 16777216 + 256, 'w');
    const common::Uuid identity = test.document.serial.firstDrive(1)->mediaIdentity();

    Ran ran = test.receive(image(256, 'n'), "New.dsk", 1);

    // The incoming disk has just 256 bytes, so the text is about the disk to be replaced and
    // differs from the one for an oversized incoming disk.
    EXPECT_EQ(failureText(ran.failure), "Choose a regular file within the 16 MiB export limit.");
    EXPECT_TRUE(test.harness.transferFolders().empty());
    auto drive = test.document.serial.firstDrive(1);
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->imagePath(), work);
    EXPECT_EQ(drive->mediaIdentity(), identity);
    EXPECT_FALSE(drive->isBeingEdited());
}

// Only the part after the last slash counts: "x/.." is judged as ".." and falls back. A name that
// fails is replaced whole, not repaired. 255 bytes still pass and 300 do not, valid UTF-8 such as
// the accented name stays as it is, and the stray byte 0xFF is refused. The name with a zero byte
// is built with its length, 8, since the literal would otherwise end at that byte.
TEST(ReceivedDiskName, NamesFromOutsideBecomeOneSafeComponent) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Games/Pinball.dsk", "Pinball.dsk"},
        {"a/b/Game.dsk", "Game.dsk"},
        {"Plain.dsk", "Plain.dsk"},
        {"Caf\xC3\xA9.dsk", "Caf\xC3\xA9.dsk"},
        {"", "Received.dsk"},
        {"a/", "Received.dsk"},
        {".", "Received.dsk"},
        {"..", "Received.dsk"},
        {"x/..", "Received.dsk"},
        {std::string(300, 'n'), "Received.dsk"},
        {std::string(255, 'n'), std::string(255, 'n')},
        {"evil\xE2\x80\xAEksd.exe", "Received.dsk"}, // U+202E turns the name around on screen
        {"line\nbreak.dsk", "Received.dsk"},
        {std::string("nul\0.dsk", 8), "Received.dsk"},
        {"bad\xFF.dsk", "Received.dsk"},
    };
    for (const auto& [name, stored] : cases) {
        EXPECT_EQ(ReceivedDiskName::stored(name), stored) << name;
    }
}

// The same rule seen from the other end: the insertion succeeds, and the file on disk bears the
// fallback name.
TEST(ReceivedDiskInsertion, UnsafeNamesAreStoredUnderTheFallbackName) {
    for (const std::string& name :
         {std::string(".."), std::string("a/"), std::string(300, 'n'), std::string("evil\xE2\x80\xAE.dsk")}) {
        Inserting test;
        Ran ran = test.receive(image(256, 'x'), name, 3);
        ASSERT_EQ(failureText(ran.failure), "");
        auto folders = test.harness.transferFolders();
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(namesIn(folders[0]), std::vector<std::string>{"Received.dsk"});
    }
}

TEST(ReceivedDiskInsertion, ADiskSetOverMountedDisksAsksOnTheLibraryWindow) {
    // Builds the set anew for each call, because receiveAll moves the disks out of the list it is
    // given.
    auto set = [] {
        std::vector<ReceivedDisk> disks(2);
        disks[0].drive = 0;
        disks[0].name = "Disk1.dsk";
        disks[0].data = image(256, '1');
        disks[1].drive = 1;
        disks[1].name = "Disk2.dsk";
        disks[1].data = image(256, '2');
        return disks;
    };
    {
        // No library window: cancelled, nothing asked, nothing written.
        Inserting test;
        // Only TS1 is occupied although the set also needs TS0, so the question further down has
        // to name TS1 alone.
        test.mount(1, "Utilities.dsk", 256, 'u');
        Ran ran = test.receiveAll(set());
        EXPECT_EQ(failureText(ran.failure), CompanionTransport::Cancelled::message);
        EXPECT_TRUE(test.harness.userInterface.sheets.empty());
        EXPECT_TRUE(test.harness.transferFolders().empty());
    }
    {
        Inserting test;
        test.mount(1, "Utilities.dsk", 256, 'u');
        QObject library;
        test.companion.setLibraryWindow(&library);
        // The fake interface calls a window visible only if it is in this list, so the window has
        // to be both set on the companion and added here.
        test.harness.userInterface.visible.append(&library);
        // Answers are positions in the alert's buttons: 1 is "Cancel", and 0, used further down,
        // is "Replace and Insert". The answer is given inside showSheet, so no sheet stays open.
        test.harness.userInterface.automaticAnswer = 1;
        Ran ran = test.receiveAll(set());
        EXPECT_EQ(failureText(ran.failure), CompanionTransport::Cancelled::message);
        ASSERT_EQ(test.harness.userInterface.sheets.size(), 1u);
        // A reference into the list of sheets. The second run adds another sheet and may move the
        // list's storage, so all uses of it have to come before that run.
        const auto& alert = test.harness.userInterface.sheets[0].alert;
        EXPECT_EQ(alert.title, "Replace mounted Tessarine disks?");
        EXPECT_EQ(alert.message, QString("The disk set uses TS0–TS1. These mounted disks will be retained "
                                         "as recovery copies:\n\nTS1 · Utilities.dsk"));
        EXPECT_EQ(alert.buttons, (QStringList{"Replace and Insert", "Cancel"}));
        EXPECT_EQ(test.harness.userInterface.sheets[0].window, &library);
        EXPECT_TRUE(test.harness.transferFolders().empty());

        test.harness.userInterface.automaticAnswer = 0;
        ran = test.receiveAll(set());
        ASSERT_EQ(failureText(ran.failure), "");
        auto folders = test.harness.transferFolders();
        ASSERT_EQ(folders.size(), 1u);
        // A set gets one folder for each drive inside the shared transfer folder, whereas a disk
        // received alone lies directly in it.
        EXPECT_EQ(namesIn(folders[0]), (std::vector<std::string>{"TS0", "TS1"}));
        // The recovery copy is kept beside the new disk of the drive it came from.
        EXPECT_EQ(namesIn(folders[0] / "TS1"), (std::vector<std::string>{"Disk2.dsk", "Recovery"}));
        EXPECT_EQ(fileBytes(folders[0] / "TS1" / "Recovery" / "Previous Disk.dsk"), image(256, 'u'));
        EXPECT_EQ(modeOf(folders[0] / "TS0"), 0700u);
        EXPECT_EQ(test.document.serial.firstDrive(0)->imagePath(),
                  (folders[0] / "TS0" / "Disk1.dsk").string());
    }
}

TEST(ReceivedDiskInsertion, ADriveChangedWhileTheSheetIsOpenFailsTheSecondCheck) {
    Inserting test;
    test.mount(1, "Utilities.dsk", 256, 'u');
    QObject library;
    test.companion.setLibraryWindow(&library);
    test.harness.userInterface.visible.append(&library);
    std::vector<ReceivedDisk> disks(2);
    disks[0].drive = 0;
    disks[0].data = image(256, '1');
    disks[1].drive = 1;
    disks[1].data = image(256, '2');
    Ran ran;
    // Started without run, which would wait for an answer nobody gives. The task goes as far as
    // the open sheet and stops there, which the next check relies on, as the event loop has not
    // run in between. ran has to outlive the task that writes to it.
    auto running = capture(test.companion.receiveCopies(std::move(disks), test.document.session, std::nullopt,
                                                        {}, common::CancellationSource()),
                           &ran);
    ASSERT_EQ(test.harness.userInterface.openSheets(), 1u);

    // Drive 0 was empty when the insertion first looked at its targets, and the sheet did not
    // mention it.
    test.mount(0, "Inserted.dsk", 256, 'i');
    // The user agrees to replace, so the failure that follows is due to the changed drive and not
    // to a refusal.
    test.harness.userInterface.answer(0, 0);
    ASSERT_TRUE(spinUntil([&] { return ran.finished; }));

    EXPECT_EQ(failureText(ran.failure),
              "The target drives changed while the copies were prepared. Try again.");
    EXPECT_TRUE(test.harness.transferFolders().empty());
}

TEST(ReceivedDiskInsertion, ADriveHeldByTheEditorIsRefusedBeforeAnythingIsWritten) {
    Inserting test;
    test.mount(2, "Held.dsk", 256, 'h');
    // Stands in for an editor that has the disk open, by taking the lease directly.
    test.document.serial.firstDrive(2)->beginEditorLease();

    Ran ran = test.receive(image(256, 'x'), "New.dsk", 2);

    EXPECT_EQ(failureText(ran.failure), "The file couldn't be locked.");
    EXPECT_TRUE(test.harness.transferFolders().empty());
    // The lease belongs to the editor: a refused insertion must not end it while cleaning up.
    EXPECT_TRUE(test.document.serial.firstDrive(2)->isBeingEdited());
}

TEST(ReceivedDiskInsertion, ACompanionCopyNeedsTheSameSerialConnectionAtTheEnd) {
    Inserting test;
    test.document.state.connected = true;
    // Copied before the run, since the callback below replaces the identity in the state.
    const common::Uuid allowed = test.document.state.identity;
    std::vector<ReceivedDisk> disks(1);
    disks[0].drive = 0;
    disks[0].data = image(256, 'x');
    SessionState* state = &test.document.state;

    // The allowed identity matches at the start and changes only in the validation, so the
    // insertion must compare it again afterwards.
    Ran ran = run(test.companion.receiveCopies(
        std::move(disks), test.document.session, allowed, [state] { return reconnect(state); },
        common::CancellationSource()));

    EXPECT_EQ(failureText(ran.failure), CompanionTransport::Cancelled::message);
    EXPECT_TRUE(test.harness.transferFolders().empty());
    EXPECT_FALSE(test.document.serial.firstDrive(0));
}

TEST(ReceivedDiskInsertion, AnUnregisteredOrSwitchedSessionCancels) {
    Inserting test;
    // The session reports its transport when asked, so setting it here is enough to move the
    // target from the serial host to the TCP host.
    test.document.state.transport = CompanionSession::Transport::network;
    Ran ran = test.receive(image(256, 'x'), "Net.dsk", 0);
    ASSERT_EQ(failureText(ran.failure), "");
    EXPECT_TRUE(test.document.tcp.firstDrive(0)) << "a network session receives into its TCP host";
    EXPECT_FALSE(test.document.serial.firstDrive(0));

    // The document and its hosts are still there; it is the lost registration alone that cancels
    // the next copy.
    test.companion.unregisterSession(test.document.session);
    ran = test.receive(image(256, 'x'), "Gone.dsk", 1);
    EXPECT_EQ(failureText(ran.failure), CompanionTransport::Cancelled::message);
}

} // namespace
