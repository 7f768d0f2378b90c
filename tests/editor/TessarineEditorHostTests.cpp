// The served-drive editor host on a real protocol host: the opening alert and its refusals, the
// lease seen by the guest, apply, its guards, and a write killed halfway.
#include "EditorModelSupport.h"
#include "HostTestSupport.h"

#include "Model/Engine/FileError.h"
#include "editor/DiskEditorIO.h"
#include "editor/TessarineEditorHost.h"
#include "platform/OffThread.h"

#include <gtest/gtest.h>

#include <QFile>

#include <filesystem>
#include <numeric>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace editortest;

namespace {

// The companion integration as the host sees it: one registered window, the drives of the given
// hosts as the assigned images.
class FakeCompanion : public DiskEditorCompanion {
  public:
    // The three switches below let a test produce one refusal at a time: `available` off stands
    // for a missing integration, `hasWindow` off makes `window` return null.
    bool available = true;
    std::shared_ptr<ScriptedUI> ui = std::make_shared<ScriptedUI>();
    bool hasWindow = true;
    // Borrowed pointers. The fixtures that own the hosts must outlive every call to
    // `assignedURLs`, and a host that is not listed here is invisible to the check for shared
    // files.
    std::vector<TessarineHost*> hosts;
    int notifications = 0;

    bool editorAvailable() const override { return available; }
    std::shared_ptr<DiskEditorUI> window(const DiskEditorDocument&) const override {
        return hasWindow ? ui : nullptr;
    }
    // The list is built afresh on each call, so a disk inserted after set-up is included. The
    // excluded drive is matched by address, not by number, because two hosts can both have a drive
    // 1. Drives with an empty image path are skipped.
    QList<QUrl> assignedURLs(const VirtualDrive* excluding) const override {
        QList<QUrl> urls;
        for (TessarineHost* host : hosts)
            for (const auto& drive : host->virtualDrives())
                if (drive.get() != excluding && !drive->imagePath().empty())
                    urls.append(QUrl::fromLocalFile(QString::fromStdString(drive->imagePath())));
        return urls;
    }
    void editorLeasesChanged() override { ++notifications; }
};

// The sector number goes out as 24 bits, high byte first: lsn 0x012345 becomes 01 23 45, and lsn 1
// becomes 00 00 01. Bits above the 24th are dropped.
Bytes readFrame(std::uint8_t drive, std::int64_t lsn) {
    return {0xD2, drive, std::uint8_t(lsn >> 16), std::uint8_t(lsn >> 8), std::uint8_t(lsn)};
}

// The bytes are added up and the low 16 bits sent high byte first. For 256 bytes of 'a' (97) the
// sum is 24832, or 0x6100, which gives {0x61, 0x00}. A full sector of 255s sums to 65280, so 256
// bytes cannot overflow the 16 bits.
Bytes checksumOf(const Bytes& sector) {
    const unsigned sum = std::accumulate(sector.begin(), sector.end(), 0u);
    return {std::uint8_t(sum >> 8), std::uint8_t(sum)};
}

bool allowEverything(const QByteArray&) {
    return true;
}
bool allowNothing(const QByteArray&) {
    return false;
}

class EditorHostTest : public ::testing::Test {
  public:
    // The writable check is set through a static function and so outlasts the test object. It has
    // to be put back in `TearDown`, or it would leak into the next test.
    void SetUp() override {
        application();
        DiskEditorIO::setWritableCheck(&allowEverything);
        companion->hosts = {fixture.host.get()};
    }
    void TearDown() override {
        // Work still running on the editor's threads may consult the writable check, so the pool
        // has to be idle before the check is taken away.
        platform::WorkPool::editor().threads().waitForDone();
        DiskEditorIO::setWritableCheck(nullptr);
    }

    // Returns the path so that a test can compare the file's bytes on disk, independently of what
    // the drive reports.
    std::string mount(int drive, const QByteArray& image, const std::string& name) {
        const std::string path = folder.write(name, image);
        fixture.host->insertVirtualDisk(drive, path);
        return path;
    }
    // Null when no drive has that number. The tests dereference the result directly, so they ask
    // only for numbers the host is known to have.
    std::shared_ptr<VirtualDrive> drive(int number) {
        for (const auto& d : fixture.host->virtualDrives())
            if (d->driveNumber() == number)
                return d;
        return nullptr;
    }
    // One guest read of a sector: the bytes and the status that follows the checksum.
    std::pair<QByteArray, int> guestRead(int driveNumber, std::int64_t lsn) {
        // Clearing first makes the indexes below belong to this read: reply 0 is the sector, and
        // reply 1 is the status sent once the checksum has arrived.
        fixture.delegate.replies.clear();
        fixture.send(readFrame(std::uint8_t(driveNumber), lsn));
        // Taken as a copy, because sending the checksum adds a further reply to the same
        // container.
        const Bytes sector = fixture.delegate.replies.at(0);
        // The checksum is computed from the bytes just received, so it matches them. A status
        // other than 0 therefore comes from the host's refusal and not from a damaged transfer.
        fixture.send(checksumOf(sector));
        return {QByteArray(reinterpret_cast<const char*>(sector.data()), qsizetype(sector.size())),
                fixture.delegate.replies.at(1).at(0)};
    }
    // Answers count the alert's buttons from 0: 0 is "Open Editor", 1 is "Cancel". The script is
    // replaced rather than extended, since an opening refused before its alert leaves its answer
    // unused, and that answer would otherwise go to the next alert.
    Awaited<DiskEditorSession> begin(int driveNumber, int answer = 0) {
        companion->ui->answers = {answer};
        return await(host->beginDiskEditor(driveNumber));
    }

    // Members are destroyed in reverse order, so `host` and `companion`, which reach the protocol
    // hosts through raw pointers, go before the two fixtures. Keep the fixtures declared first.
    HostFixture fixture;
    HostFixture other; // the host of a second session window
    TemporaryFolder folder;
    std::shared_ptr<FakeCompanion> companion = std::make_shared<FakeCompanion>();
    // The document looks up the protocol host each time it is asked, through the lambda, so a host
    // that changes during an operation can be noticed.
    std::shared_ptr<TessarineEditorHost> host = std::make_shared<TessarineEditorHost>(
        std::make_shared<FunctionDiskEditorDocument>([this] { return fixture.host.get(); }), companion);
};

// Four sectors of 256 bytes make 1024 bytes by default. One fill character per image lets a single
// comparison show which version a file or sector holds.
QByteArray imageOf(char fill, int sectors = 4) {
    return QByteArray(sectors * 256, fill);
}

} // namespace

TEST_F(EditorHostTest, OpeningAsksFirstAndCancelTakesNoLease) {
    mount(3, imageOf('a'), "Three.dsk");
    // Answer 1 presses the second button, "Cancel". A cancellation comes back as a failure text
    // like other errors, not as an empty success.
    const Awaited<DiskEditorSession> cancelled = begin(3, 1);
    EXPECT_EQ(cancelled.failure, QStringLiteral("The operation was cancelled."));
    ASSERT_EQ(companion->ui->alerts.size(), 1);
    const DiskEditorUI::Alert& alert = companion->ui->alerts.first();
    EXPECT_EQ(alert.title, QStringLiteral("Finish disk activity on the CoCo before editing"));
    EXPECT_TRUE(alert.message.startsWith(QStringLiteral("Stop any program using TS3. Tessarine will")));
    EXPECT_EQ(alert.buttons, (QStringList{QStringLiteral("Open Editor"), QStringLiteral("Cancel")}));
    EXPECT_EQ(host->leaseCount(), 0);
    EXPECT_FALSE(drive(3)->isBeingEdited());
    // With no lease taken there is nothing to announce, so the companion must not have been
    // called.
    EXPECT_EQ(companion->notifications, 0);
}

// Each condition is switched back before the next one is tried, so every expected text has a
// single cause. Drive 1 is used for the missing disk because only drive 0 is mounted.
TEST_F(EditorHostTest, OpeningRefusals) {
    mount(0, imageOf('a'), "Zero.dsk");
    companion->available = false;
    EXPECT_EQ(begin(0).failure,
              QStringLiteral("Install the matching Yarrow Rozo version to use Disk Image Editor."));
    companion->available = true;
    EXPECT_EQ(begin(1).failure, QStringLiteral("Insert a disk before editing it."));
    companion->hasWindow = false;
    EXPECT_EQ(begin(0).failure, QStringLiteral("Open a Tessarine session window first."));
    companion->hasWindow = true;

    // A read frame has five bytes, so after one byte the host is still waiting for the other four.
    // This step comes last because nothing afterwards completes the frame.
    fixture.send({0xD2}); // the first byte of a guest read waits in the input buffer
    EXPECT_EQ(begin(0).failure,
              QStringLiteral("The CoCo is in the middle of a disk transaction. Let it finish, "
                             "then open the editor again."));
    EXPECT_EQ(host->leaseCount(), 0);
    EXPECT_FALSE(drive(0)->isBeingEdited());
}

TEST_F(EditorHostTest, EjectedWhileAskingIsACancellation) {
    mount(0, imageOf('a'), "Zero.dsk");
    // The alert's answer arrives after the guest side ejected the drive.
    auto ui = std::make_shared<ScriptedUI>();
    ui->answers = {0};
    // The callback runs after the alert is shown and before its answer is delivered. The answer is
    // 0, "Open Editor", so the cancellation can only come from the drive having changed in the
    // meantime.
    ui->script->meanwhile = [this] { fixture.host->ejectVirtualDisk(0); };
    companion->ui = ui;
    EXPECT_EQ(await(host->beginDiskEditor(0)).failure, QStringLiteral("The operation was cancelled."));
    EXPECT_EQ(host->leaseCount(), 0);
}

// Follows one lease from opening to release, with a guest read of the same sector before and after
// the apply.
TEST_F(EditorHostTest, TheGuestIsRefusedWhileLeasedAndReadsTheAppliedImageAfterwards) {
    const std::string path = mount(2, imageOf('a'), "Game.dsk");
    const Awaited<DiskEditorSession> opened = begin(2);
    ASSERT_TRUE(opened.value) << opened.failure.toStdString();
    const DiskEditorSession session = *opened.value;
    EXPECT_TRUE(session.canApply);
    EXPECT_FALSE(session.applyRestriction);
    EXPECT_EQ(session.name, QStringLiteral("Game.dsk"));
    EXPECT_EQ(session.data, imageOf('a'));
    EXPECT_EQ(session.sourceURL, QUrl::fromLocalFile(QString::fromStdString(path)));
    EXPECT_EQ(companion->notifications, 1);
    // The refusal arrives as the status: the host still gives a first reply to the read, then ends
    // it with 240 where an accepted read ends with 0.
    EXPECT_EQ(guestRead(2, 1).second, 240);

    QByteArray edited = imageOf('a');
    // Bytes 256 to 511 are sector 1, the sector the guest reads at the end. The other three stay
    // 'a', so the file comparison also shows that nothing else moved.
    edited.replace(256, 256, QByteArray(256, 'e'));
    // The last argument is the user's confirmation. Without it the apply is refused and the lease
    // is kept, so the same session can be applied again below.
    const QString unconfirmed = awaitVoid(host->applyDiskEditor(session, edited, false));
    EXPECT_EQ(unconfirmed,
              QStringLiteral("This disk session changed or is read-only. Save an edited copy instead."));
    EXPECT_TRUE(drive(2)->isBeingEdited());

    EXPECT_EQ(awaitVoid(host->applyDiskEditor(session, edited, true)), QString());
    EXPECT_EQ(fileBytes(QString::fromStdString(path)), edited);
    EXPECT_FALSE(drive(2)->isBeingEdited());
    // The program wrote the file itself: neither the drive nor the profile's next start warns.
    EXPECT_EQ(drive(2)->imageProblem(), "");
    // A second drive object loaded from the same profile reference sees what a restart would see.
    // If the apply had not updated the stored record of the image, the problem text would appear
    // here.
    VirtualDrive nextStart(drive(2)->profileReference());
    nextStart.loadProfileStorage();
    EXPECT_EQ(nextStart.imageProblem(), "");
    EXPECT_EQ(host->leaseCount(), 0);
    // The count was 1 after the opening, so the refused and the successful apply together added a
    // single call.
    EXPECT_EQ(companion->notifications, 2);
    const auto [sector, status] = guestRead(2, 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(sector, QByteArray(256, 'e'));

    // The successful apply ended the lease, so the session value is spent even though the caller
    // still holds it.
    EXPECT_EQ(awaitVoid(host->applyDiskEditor(session, edited, true)),
              QStringLiteral("This disk session changed or is read-only. Save an edited copy instead."));
}

TEST_F(EditorHostTest, AnImageChangedByAnotherProgramIsNotReplaced) {
    const std::string path = mount(0, imageOf('a'), "Disk.dsk");
    const Awaited<DiskEditorSession> opened = begin(0);
    ASSERT_TRUE(opened.value);
    // The replacement has the same 1024 bytes in length as the opened image, so a comparison of
    // sizes alone would not notice the change.
    folder.write("Disk.dsk", imageOf('x'));
    EXPECT_EQ(awaitVoid(host->applyDiskEditor(*opened.value, imageOf('e'), true)),
              QStringLiteral("This source file changed on disk. Reload it or save a separate copy."));
    // A refused apply leaves the lease in place. The guest stays locked out and the edits can
    // still be saved elsewhere, until the session is cancelled.
    EXPECT_TRUE(drive(0)->isBeingEdited());
    EXPECT_EQ(host->leaseCount(), 1);
    EXPECT_EQ(fileBytes(QString::fromStdString(path)), imageOf('x'));

    EXPECT_EQ(awaitVoid(host->cancelDiskEditor(*opened.value)), QString());
    EXPECT_FALSE(drive(0)->isBeingEdited());
    EXPECT_EQ(awaitVoid(host->cancelDiskEditor(*opened.value)), QString()); // no lease: nothing happens
}

// A restricted image still opens: the session carries `canApply` false and the reason, and an
// apply is refused even when confirmed.
TEST_F(EditorHostTest, ApplyRestrictions) {
    struct Case {
        const char* name;
        // The fixture is handed in as an argument, so the lambdas need no capture and can reach
        // its members through `t`.
        std::function<void(EditorHostTest&, const std::string&)> arrange;
        QString restriction;
    };
    const QString shared =
        QStringLiteral("Another served drive uses this file. Save an edited copy instead.");
    const std::vector<Case> cases{
        {"hard link in another host",
         [](EditorHostTest& t, const std::string& path) {
             // A hard link is a second path to the same file, so comparing path texts would miss
             // it. The other host must also be added to the companion's list, or its drive would
             // not count as assigned.
             std::filesystem::create_hard_link(path, t.folder.file("Link.dsk"));
             t.other.host->insertVirtualDisk(1, t.folder.file("Link.dsk"));
             t.companion->hosts.push_back(t.other.host.get());
         },
         shared},
        {"symbolic link in the same host",
         [](EditorHostTest& t, const std::string& path) {
             // Here the second path resolves to the first. Drive 1 belongs to the host that is
             // already listed, so the list needs no change.
             std::filesystem::create_symlink(path, t.folder.file("Alias.dsk"));
             t.fixture.host->insertVirtualDisk(1, t.folder.file("Alias.dsk"));
         },
         shared},
        {"read-only file",
         [](EditorHostTest&, const std::string&) { DiskEditorIO::setWritableCheck(&allowNothing); },
         QStringLiteral("The source image is read-only. Save an edited copy instead.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets between cases by hand, since the framework runs set-up and tear-down only once
        // per test. This waits for the workers and clears the writable check, which is why the
        // check is installed again below.
        EditorHostTest::TearDown();
        fixture.host->ejectVirtualDisk(0);
        fixture.host->ejectVirtualDisk(1);
        other.host->ejectVirtualDisk(1);
        companion->hosts = {fixture.host.get()};
        DiskEditorIO::setWritableCheck(&allowEverything);
        // Removing a file that does not exist returns false and does not throw, so this also works
        // in rounds where no link was made.
        std::filesystem::remove(folder.file("Link.dsk"));
        std::filesystem::remove(folder.file("Alias.dsk"));
        const std::string path = mount(0, imageOf('a'), "Shared.dsk");
        c.arrange(*this, path);
        const Awaited<DiskEditorSession> opened = begin(0);
        ASSERT_TRUE(opened.value) << opened.failure.toStdString();
        EXPECT_FALSE(opened.value->canApply);
        EXPECT_EQ(opened.value->applyRestriction, c.restriction);
        EXPECT_EQ(awaitVoid(host->applyDiskEditor(*opened.value, imageOf('e'), true)),
                  QStringLiteral("This disk session changed or is read-only. Save an edited copy instead."));
        EXPECT_EQ(fileBytes(QString::fromStdString(path)), imageOf('a'));
        EXPECT_EQ(awaitVoid(host->cancelDiskEditor(*opened.value)), QString());
    }
}

// A second opening of a leased drive and an apply while the guest is inside a transaction are refused
// with their reasons; the first lease, the drive and the file stay as they were.
TEST_F(EditorHostTest, ASecondOpeningAndAnApplyOffTheGuestsBoundaryChangeNothing) {
    const std::string path = mount(0, imageOf('a'), "Disk.dsk");
    const Awaited<DiskEditorSession> opened = begin(0);
    ASSERT_TRUE(opened.value) << opened.failure.toStdString();
    // `act` returns the failure text, which lets an opening and an apply, with their different
    // result types, share the checks in the loop.
    struct Case {
        const char* name;
        std::function<QString()> act;
        QString failure;
    };
    // The order matters: the second case leaves a partial frame in the input buffer, which would
    // give a later opening a different refusal.
    const Case cases[] = {
        {"a second opening", [&] { return begin(0).failure; },
         userMessage(std::make_exception_ptr(FileError(FileError::Code::fileLocking)))},
        {"an apply inside a guest transaction",
         [&] {
             fixture.send({0xD2}); // the first byte of a guest read waits in the input buffer
             return awaitVoid(host->applyDiskEditor(*opened.value, imageOf('e'), true));
         },
         QStringLiteral("Let the CoCo's current transaction finish before applying edits.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.act(), c.failure);
        EXPECT_EQ(host->leaseCount(), 1);
        EXPECT_TRUE(drive(0)->isBeingEdited());
        EXPECT_EQ(fileBytes(QString::fromStdString(path)), imageOf('a'));
    }
    EXPECT_EQ(awaitVoid(host->cancelDiskEditor(*opened.value)), QString());
}

// The session's host changes while an apply writes (its transport switched): the edited image is in
// the file, the old drive is left alone, and the editor says the served disk changed.
TEST_F(EditorHostTest, AServedDiskThatChangesWhileApplyingKeepsTheSavedCopy) {
    // The flag is shared, not a local variable captured by reference, because the lambda lives on
    // in the fixture's `host` after the test body has returned.
    auto switched = std::make_shared<bool>(false);
    host =
        std::make_shared<TessarineEditorHost>(std::make_shared<FunctionDiskEditorDocument>([this, switched] {
                                                  return *switched ? other.host.get() : fixture.host.get();
                                              }),
                                              companion);
    const std::string path = mount(0, imageOf('a'), "Disk.dsk");
    const Awaited<DiskEditorSession> opened = begin(0);
    ASSERT_TRUE(opened.value) << opened.failure.toStdString();
    // The apply runs up to its write on the editor's worker; the host changes before it comes back.
    QCoro::Task<> applying = host->applyDiskEditor(*opened.value, imageOf('e'), true);
    *switched = true;
    // Only this wait runs the event loop, so the worker's result is picked up after the switch.
    // The text is reported as a failure although the file was written, because the served drive
    // never received the new image.
    EXPECT_EQ(
        awaitVoid(std::move(applying)),
        QStringLiteral("The served disk changed. Your edited copy was saved; insert it again before use."));
    EXPECT_EQ(fileBytes(QString::fromStdString(path)), imageOf('e'));
    EXPECT_TRUE(drive(0)->isBeingEdited()) << "the old drive is not handed the new image";
}

TEST_F(EditorHostTest, SavesProtectServedImages) {
    const std::string served = mount(0, imageOf('a'), "Served.dsk");
    const QUrl copy = QUrl::fromLocalFile(QString::fromStdString(folder.file("Copy.dsk")));
    EXPECT_EQ(awaitVoid(host->saveDiskEditorImageCopy(imageOf('e'), copy, std::nullopt, std::nullopt, true)),
              QString());
    EXPECT_EQ(fileBytes(copy.toLocalFile()), imageOf('e'));
    // The call passes the file's present content along and is refused all the same, because the
    // target is the image of a served drive.
    const QString refused = awaitVoid(
        host->saveDiskEditorExport(QByteArray("x"), QUrl::fromLocalFile(QString::fromStdString(served)),
                                   std::nullopt, imageOf('a'), false));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Choose a separate file outside your assigned media")));
    EXPECT_EQ(fileBytes(QString::fromStdString(served)), imageOf('a'));
    // Copy.dsk exists from the first save, so the promised export must fail. Only the presence of
    // a failure text is checked, not its wording.
    EXPECT_TRUE(awaitVoid(host->savePromisedDiskEditorExport(QByteArray("y"), copy, std::nullopt)).size() > 0)
        << "promised files are new files only";
}

// The texts depend on the session value alone: no disk is mounted and no lease is taken, and drive
// 0 appears as "TS0".
TEST_F(EditorHostTest, PresentationTexts) {
    DiskEditorSession session;
    session.drive = 0;
    const DiskEditorPresentation texts = host->diskEditorPresentation(session);
    EXPECT_EQ(texts.context, QStringLiteral("TS0 · Guest disk access suspended"));
    EXPECT_EQ(texts.applyButtonTitle, QStringLiteral("Apply to TS0…"));
    EXPECT_EQ(texts.applyConfirmationAction, QStringLiteral("Apply Disk Changes"));
}

// A write killed at any moment leaves the old or the new image, never a mixture or a short file.
TEST(EditorHostKill, AKilledWriteLeavesTheOldOrTheNewImage) {
    TemporaryFolder folder;
    // Each image is 8388608 bytes, large enough for a write to take noticeable time, so that the
    // kill can land inside one.
    const QByteArray before(8 * 1048576, 'o');
    const QByteArray after(8 * 1048576, 'n');
    const std::string path = folder.write("Image.dsk", before);
    // The file is not reset between rounds, so a round may start from either image. The round
    // number is also the count of writes the child completes before it reports: none in round 0,
    // three in round 3.
    for (int round = 0; round < 4; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            // The loop has no end condition; the child is meant to be stopped by the signal. Even
            // passes write `after` and odd ones `before`, so pass 0 already changes the file.
            for (int i = 0;; ++i) {
                DiskEditorIO::Write write;
                write.data = i % 2 ? before : after;
                write.target = QUrl::fromLocalFile(QString::fromStdString(path));
                write.maximum = 536870912;
                write.coordinated = true;
                if (i == round)
                    (void)!::write(ready[1], "r", 1); // the parent kills from here on
                DiskEditorIO::write(write);
            }
        }
        ::close(ready[1]);
        // The parent's copy of the write end is closed before this read. If the child dies early,
        // the read then returns 0 and the assertion fails, where an open end would leave the
        // parent blocked.
        char signal = 0;
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Read only after the child has been reaped, so no write can still be changing the file
        // during the comparison.
        const QByteArray left = fileBytes(QString::fromStdString(path));
        EXPECT_TRUE(left == before || left == after) << "round " << round << ": " << left.size() << " bytes";
    }
}
