/*
 * Runs LibraryDiskInsertion against a real companion object and document, then looks at the serial
 * host's drives and at the failure text. Each test builds a Library, which registers the session,
 * writes exported files into the harness's temporary folder and runs an insertion to its end on
 * the event loop. The callbacks handed to the insertion read the fixture's flags when they are
 * called, so a test sets a flag before the run to have the insertion refused partway. Refusals are
 * checked twice over: by the text, and by the drive or the received-disks folder staying empty.
 */
#include "IntegrationTestSupport.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionFailure.h"
#include "Companion/Integration/LibraryDiskInsertion.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <sys/stat.h>

using namespace integration_test;

namespace {

// The caller's checks: whether the insertion is still wanted once its files are read, and (for a set)
// once its copies are written.
QCoro::Task<> ensure(bool wanted) {
    if (!wanted) {
        throw CompanionTransport::Cancelled();
    }
    // The co_return makes this a coroutine, so the exception above is kept in the task and reaches
    // whoever awaits it instead of leaving the call itself.
    co_return;
}

// Members are built in the order written: the document and the companion come out of the harness,
// and the insertion takes both, so the harness has to stay first.
struct Library {
    Harness harness;
    Document& document = harness.addDocument();
    TessarineCompanion& companion = harness.companion();
    LibraryDiskInsertion insertion{companion, document.session};
    // What the checks answer: the chooser still shows the drive, the window is still on screen.
    bool stillChosen = true;
    bool windowShown = true;

    // Registration comes before any insertion, since a session the companion does not know is
    // cancelled, as the last test here shows.
    Library() { companion.registerSession(document.session); }
    // Writes a file of the given size, every byte the fill character, so that a copy can be
    // recognised by its content alone.
    QUrl exported(const std::string& name, std::size_t size, char fill) {
        return QUrl::fromLocalFile(QString::fromStdString(
            harness.folder.write(name, std::vector<std::uint8_t>(size, std::uint8_t(fill)))));
    }
    // The lambda reads stillChosen when the insertion calls it, not when it is made. Capturing
    // this is sound because run returns only after the task has ended or its deadline has passed.
    Ran one(const QUrl& file, std::int64_t drive = 0) {
        return run(insertion.mountLibraryDisk(file, drive, [this] { return ensure(stillChosen); }));
    }
    Ran set(std::vector<QUrl> files, LibraryDiskInsertion::Check catalogCheck = {}) {
        // The catalog check runs first and the window check second; a failure of the first skips
        // the second. The captures live in the closure and not in the coroutine's frame, so the
        // closure must outlast a suspended check.
        LibraryDiskInsertion::Check beforeMounting = [this, catalogCheck]() -> QCoro::Task<> {
            if (catalogCheck) {
                co_await catalogCheck();
            }
            co_await ensure(windowShown);
        };
        return run(insertion.mountLibraryDiskSet(std::move(files), {}, std::move(beforeMounting)));
    }
};

QCoro::Task<> catalogCurrent() {
    co_return;
}

// The co_return after the throw is never reached, but without it this would be a plain function
// that throws at the call instead of a task that fails when awaited.
QCoro::Task<> catalogChanged() {
    throw CompanionCatalogFailure(CompanionCatalogFailure::Kind::refreshRequired);
    co_return;
}

} // namespace

TEST(LibraryDiskInsertion, OneDiskGoesIntoTheChosenDriveAsASeparateCopy) {
    Library test;
    const QUrl file = test.exported("Pinball.dsk", 161'280, 'p');
    Ran ran = test.one(file, 3);
    ASSERT_TRUE(ran.finished);
    ASSERT_EQ(failureText(ran.failure), "");
    auto drive = test.document.serial.firstDrive(3);
    ASSERT_TRUE(drive);
    EXPECT_NE(drive->imagePath(), file.toLocalFile().toStdString()); // a copy, not the exported file
    EXPECT_EQ(fileBytes(drive->imagePath()), QByteArray(161'280, 'p'));
    EXPECT_EQ(test.companion.statusMessage(), "Inserted a separate library copy in TS3. Reset or return the "
                                              "CoCo to BASIC before using changed media.");

    // Drive 4 is the first number past the allowed 0 to 3.
    EXPECT_EQ(failureText(test.one(file, 4).failure), "Choose TS0\u2013TS3.");
}

TEST(LibraryDiskInsertion, DiskSetsFillTS0UpwardAfterTheCatalogCheck) {
    Library test;
    std::vector<QUrl> three;
    for (char fill : {'a', 'b', 'c'}) {
        three.push_back(test.exported(std::string("Disk-") + fill + ".dsk", 512, fill));
    }
    // Sets of one or five disks are refused before any file is read (these do not exist).
    const QUrl missing = QUrl::fromLocalFile("/nonexistent/disk.dsk");
    for (std::size_t size : {1u, 5u}) {
        Ran refused = test.set(std::vector<QUrl>(size, missing));
        EXPECT_EQ(failureText(refused.failure), "A disk set must fit in TS0\u2013TS3.") << size;
    }

    // A catalog that changed before mounting: nothing is mounted.
    Ran changed = test.set(three, [] { return catalogChanged(); });
    // The exception thrown in the callback comes out of the insertion with its own text, not
    // wrapped in another failure.
    EXPECT_EQ(failureText(changed.failure),
              "The Software Library changed. Select the title again from the refreshed catalog.");
    EXPECT_FALSE(test.document.serial.firstDrive(0));

    Ran ran = test.set(three, [] { return catalogCurrent(); });
    ASSERT_EQ(failureText(ran.failure), "");
    for (int drive = 0; drive < 3; ++drive) {
        auto mounted = test.document.serial.firstDrive(drive);
        ASSERT_TRUE(mounted) << drive;
        // The order of the list decides the drive: drive 1 must hold 'b', the fill of the second
        // file.
        EXPECT_EQ(fileBytes(mounted->imagePath()), QByteArray(512, char('a' + drive))) << drive;
    }
    EXPECT_EQ(test.companion.statusMessage(),
              "Inserted the disk set in TS0\u2013TS2. Return the CoCo to BASIC and "
              "follow the game's loading instructions.");
}

TEST(LibraryDiskInsertion, OnlyPlainLocalFilesAreRead) {
    Library test;
    const std::string folder = test.harness.folder.file("exports");
    ::mkdir(folder.c_str(), 0700);
    const std::string fifo = folder + "/pipe.dsk";
    // A plain open of a pipe for reading waits for a writer, and there is none here, so the
    // refusal also shows that the reader does not get stuck on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QUrl real = test.exported("real.dsk", 256, 'r');
    const std::string link = folder + "/link.dsk";
    // The link leads to a file that would be accepted, so only the link itself can be the reason
    // for the refusal.
    ASSERT_EQ(::symlink(real.toLocalFile().toStdString().c_str(), link.c_str()), 0);
    // 16 × 1024 × 1024 is 16,777,216, the largest size taken; the next file is one byte longer.
    const QUrl largest = test.exported("largest.dsk", 16'777'216, 'l');
    const QUrl tooLarge = test.exported("large.dsk", 16'777'217, 'x');

    // The last URLs differ from an acceptable one in form alone: another scheme, a host name in a
    // file URL, and a query after the path of the real file.
    const std::pair<QUrl, const char*> cases[] = {
        {QUrl::fromLocalFile(QString::fromStdString(fifo)), "Import regular files, not folders."},
        {QUrl::fromLocalFile(QString::fromStdString(link)), "Import regular files, not folders."},
        {QUrl::fromLocalFile(QString::fromStdString(folder)), "Import regular files, not folders."},
        {QUrl("http://example.com/real.dsk"), "Import regular files, not folders."},
        {QUrl("file://elsewhere" + real.path()), "Import regular files, not folders."},
        {QUrl(real.toString() + "?copy=1"), "Import regular files, not folders."},
        {tooLarge, "This file exceeds the 16 MiB limit."},
    };
    for (const auto& [file, text] : cases) {
        Ran refused = test.one(file);
        EXPECT_EQ(failureText(refused.failure), text) << file.toString().toStdString();
    }
    // Every case aimed at drive 0, the default of one, so a single look after the loop covers them
    // all.
    EXPECT_FALSE(test.document.serial.firstDrive(0));
    EXPECT_EQ(LibraryDiskInsertion::readExportedDisk(largest).size(), 16'777'216);
}

TEST(LibraryDiskInsertion, AnInsertionItsCallerNoLongerWantsInsertsNothing) {
    Library test;
    const QUrl file = test.exported("Pinball.dsk", 256, 'p');
    // The drive picker moved while the file was read.
    test.stillChosen = false;
    Ran moved = test.one(file, 2);
    EXPECT_EQ(failureText(moved.failure), "The operation was cancelled.");
    EXPECT_FALSE(test.document.serial.firstDrive(2));

    // A disk set whose window was hidden before mounting; its written copies are removed.
    test.windowShown = false;
    Ran hidden = test.set({file, file});
    EXPECT_EQ(failureText(hidden.failure), "The operation was cancelled.");
    EXPECT_FALSE(test.document.serial.firstDrive(0));
    // transferFolders gives an empty list for a root without folders and also for a root that does
    // not exist.
    EXPECT_TRUE(test.harness.transferFolders().empty());

    // A session the companion let go.
    test.stillChosen = true;
    // stillChosen is true again by now, so the cancellation below can come only from the missing
    // registration.
    test.companion.unregisterSession(test.document.session);
    Ran unregistered = test.one(file, 1);
    EXPECT_EQ(failureText(unregistered.failure), "The operation was cancelled.");
    EXPECT_FALSE(test.document.serial.firstDrive(1));
}
