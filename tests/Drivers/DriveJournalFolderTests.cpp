#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Drivers/DriveJournalFolder.h"
#include "Model/Drives/DriveJournalFormat.h"
#include "Model/Drives/VirtualDrive.h"
#include "TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sectorOf(std::uint8_t fill) {
    return Bytes(driveJournal::sectorSize, fill);
}

DriveJournalOrigin origin(std::uint64_t baseSize) {
    return {"serial", 2, "/disks/disk.dsk", baseSize, 42};
}

std::vector<fs::path> journalsIn(const fs::path& folder) {
    std::vector<fs::path> found;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Whether another open of the file can take its lock (nobody holds it).
bool unlocked(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return free;
}

std::vector<std::pair<std::uint64_t, Bytes>> recordsOf(const fs::path& path) {
    const Bytes file = TemporaryFolder::read(path.string());
    const driveJournal::Contents contents = driveJournal::decode(file);
    EXPECT_EQ(contents.state, driveJournal::Contents::State::whole);
    std::vector<std::pair<std::uint64_t, Bytes>> records;
    for (const auto& record : contents.records) {
        records.emplace_back(record.lsn, Bytes(record.bytes.begin(), record.bytes.end()));
    }
    return records;
}

} // namespace

// A journal is a private, locked file of the folder holding every record appended, readable by
// the next start; discarding removes it, and one let go without a discard stays, unlocked.
TEST(DriveJournalFolder, KeepsALockedFileOfTheRecordsUntilDiscarded) {
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / "Journals";
    DriveJournalFolder journals;
    journals.setFolder(folder.string());

    std::shared_ptr<DriveWriteJournal> kept = journals.begin(origin(4608));
    std::shared_ptr<DriveWriteJournal> discarded = journals.begin(origin(4608));
    ASSERT_TRUE(kept->append(3, sectorOf(0x41)));
    ASSERT_TRUE(kept->append(9, sectorOf(0x42)));
    ASSERT_TRUE(discarded->append(1, sectorOf(0x43)));
    journals.flushNow();

    ASSERT_EQ(journalsIn(folder).size(), 2u);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    for (const fs::path& path : journalsIn(folder)) {
        EXPECT_EQ(path.extension(), ".journal");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(unlocked(path));
    }
    discarded->discard();
    EXPECT_FALSE(discarded->append(2, sectorOf(0x44)));
    const std::vector<fs::path> left = journalsIn(folder);
    ASSERT_EQ(left.size(), 1u);
    const std::vector<std::pair<std::uint64_t, Bytes>> expected{{3, sectorOf(0x41)}, {9, sectorOf(0x42)}};
    EXPECT_EQ(recordsOf(left[0]), expected);
    const Bytes header(TemporaryFolder::read(left[0].string()));
    EXPECT_EQ(driveJournal::decode(header).origin->imagePath, "/disks/disk.dsk");

    kept.reset();
    journals.flushNow();
    EXPECT_TRUE(unlocked(left[0]));
    EXPECT_EQ(recordsOf(left[0]), expected);
}

// A guest rewriting a few sectors over and over does not fill the disk: the journal keeps two slots
// of each sector, holds the latest bytes of each, and goes on taking records.
TEST(DriveJournalFolder, AJournalOfSectorsRewrittenOverAndOverStaysSmall) {
    TemporaryFolder temporary;
    const fs::path folder = temporary.path() / "Journals";
    DriveJournalFolder journals;
    journals.setFolder(folder.string());
    std::shared_ptr<DriveWriteJournal> journal = journals.begin(origin(4608));

    const std::uint64_t appends = 5000;
    for (std::uint64_t i = 0; i < appends; ++i) {
        ASSERT_TRUE(journal->append(i % 3, sectorOf(std::uint8_t(i))));
    }
    journals.flushNow();
    ASSERT_TRUE(journal->append(7, sectorOf(0x77)));
    journals.flushNow();

    const std::vector<fs::path> left = journalsIn(folder);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(fs::file_size(left[0]), 64u * 1024); // the first reservation; 5,000 records took 1.4 MB
    EXPECT_FALSE(unlocked(left[0]));
    const std::vector<std::pair<std::uint64_t, Bytes>> records = recordsOf(left[0]);
    EXPECT_EQ(records.size(), 7u); // two slots of each rewritten sector, one of sector 7
    std::map<std::uint64_t, Bytes> latest;
    for (auto& [lsn, bytes] : records) {
        latest[lsn] = bytes;
    }
    std::map<std::uint64_t, Bytes> expected{{7, sectorOf(0x77)}};
    for (std::uint64_t i = appends - 3; i < appends; ++i) {
        expected[i % 3] = sectorOf(std::uint8_t(i));
    }
    EXPECT_EQ(latest, expected);
}

// A folder that cannot be made is reported once, and the drive's writes go on without a journal.
TEST(DriveJournalFolder, ReportsAJournalThatCannotBeMade) {
    TemporaryFolder temporary;
    const std::string blocker = temporary.write("file", Bytes{1});
    std::vector<std::string> reports;
    DriveJournalFolder journals([&](const std::string& line) { reports.push_back(line); });
    journals.setFolder(blocker + "/Journals");
    std::shared_ptr<DriveWriteJournal> journal = journals.begin(origin(4608));
    ASSERT_NE(journal, nullptr);
    EXPECT_FALSE(journal->append(0, sectorOf(1)));
    EXPECT_FALSE(journal->append(1, sectorOf(2)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("No journal of serial TS2 (disk.dsk) could be made"), std::string::npos)
        << reports[0];
}

// A folder that runs out of room while the guest writes, or has none from the start: the guest's
// writes are still taken, the drive is listed as unprotected (and the listener told), a journal
// that had a file marks there that it stopped and how many writes it did not record, and once the
// folder has room the drive's next write begins a journal holding every change so far, which
// replaces the stopped one and takes the drive off the list. Records go through the mapping, or
// with pwrite where the file system writes rewrites to new space.
TEST(DriveJournalFolder, AStoppedJournalStartsAgainWithEveryChangeOnceTheFolderHasRoom) {
    for (const bool copyOnWrite : {false, true}) {
        for (const std::size_t fullAfter : {std::size_t(0), std::size_t(100)}) {
            SCOPED_TRACE(std::string(copyOnWrite ? "pwrite" : "mapped") + ", full after " +
                         std::to_string(fullAfter) + " writes");
            TemporaryFolder temporary;
            const fs::path folder = temporary.path() / "Journals";
            bool full = false;
            DriveJournalFolder::Seams seams;
            seams.allocate = [&full](int fd, off_t offset, off_t length) {
                return full ? ENOSPC : ::posix_fallocate(fd, offset, length);
            };
            seams.copyOnWrite = copyOnWrite;
            seams.retryPause = std::chrono::milliseconds(0);
            std::vector<std::string> reports;
            auto journals = std::make_shared<DriveJournalFolder>(
                [&](const std::string& line) { reports.push_back(line); }, seams);
            int told = 0;
            journals->setTroubleListener([&] { ++told; });
            journals->setFolder(folder.string());
            const Bytes image(400 * 256, 0xE5);
            const std::string path = temporary.write("disk.dsk", image);
            VirtualDrive drive(0, path);
            drive.setJournalStore(journals, "network");

            // Enough distinct sectors to need more space than the first reservation.
            const std::size_t writes = 300;
            for (std::size_t lsn = 0; lsn < writes; ++lsn) {
                full = lsn >= fullAfter;
                ASSERT_EQ(drive.writeSector(std::int64_t(lsn), sectorOf(std::uint8_t(lsn)), false),
                          VirtualDrive::statusOK);
            }
            journals->flushNow();
            const std::vector<DriveJournalFolder::Trouble> expected{
                {"network TS0 (disk.dsk)", DriveJournalFolder::Trouble::Cause::noRoom,
                 std::strerror(ENOSPC)}};
            EXPECT_EQ(journals->troubles(), expected);
            EXPECT_GT(told, 0);
            ASSERT_EQ(reports.size(), 1u); // once, not at every try
            const std::vector<fs::path> stopped = journalsIn(folder);
            if (fullAfter == 0) {
                EXPECT_TRUE(stopped.empty());
            } else {
                ASSERT_EQ(stopped.size(), 1u);
                const Bytes file = TemporaryFolder::read(stopped[0].string());
                const driveJournal::Contents contents = driveJournal::decode(file);
                ASSERT_TRUE(contents.stopped.has_value());
                const std::size_t recorded = contents.records.size();
                EXPECT_GE(recorded, fullAfter); // until the first reservation ran out
                EXPECT_LT(recorded, writes);
                EXPECT_EQ(contents.stopped->unprotectedWrites,
                          std::optional<std::uint64_t>(writes - recorded));
            }

            full = false;
            told = 0;
            ASSERT_EQ(drive.writeSector(std::int64_t(writes), sectorOf(0x77), false), VirtualDrive::statusOK);
            journals->flushNow();
            EXPECT_TRUE(journals->troubles().empty());
            EXPECT_GT(told, 0);
            const std::vector<fs::path> left = journalsIn(folder);
            ASSERT_EQ(left.size(), 1u);
            const Bytes file = TemporaryFolder::read(left[0].string());
            const driveJournal::Contents contents = driveJournal::decode(file);
            EXPECT_EQ(contents.state, driveJournal::Contents::State::whole);
            EXPECT_FALSE(contents.stopped.has_value());
            std::map<std::uint64_t, std::uint8_t> latest;
            for (const driveJournal::Record& record : contents.records) {
                latest[record.lsn] = record.bytes[0];
            }
            ASSERT_EQ(latest.size(), writes + 1);
            for (std::size_t lsn = 0; lsn < writes; ++lsn) {
                EXPECT_EQ(latest[lsn], std::uint8_t(lsn));
            }
            EXPECT_EQ(latest[writes], 0x77);
        }
    }
}

// What the window says about stopped journals: each drive and why, then what that means.
TEST(DriveJournalFolder, SaysWhichDrivesAreUnprotectedAndWhy) {
    using Cause = DriveJournalFolder::Trouble::Cause;
    EXPECT_EQ(DriveJournalFolder::troubleText({}), std::nullopt);
    const std::string after =
        "The guest's changes are still kept in memory and copied at quit, but they are not "
        "protected against a crash until the folder is writable again.";
    EXPECT_EQ(DriveJournalFolder::troubleText(
                  {{"network TS0 (first.dsk)", Cause::noRoom, "No space left on device"}}),
              "The journal of network TS0 (first.dsk) cannot be written: its folder has no room. " + after);
    EXPECT_EQ(
        DriveJournalFolder::troubleText({{"serial TS1 (a.dsk)", Cause::readOnly, "Read-only file system"},
                                         {"serial TS2", Cause::writeFailed, "Input/output error"}}),
        "The journal of serial TS1 (a.dsk) cannot be written: its folder is read-only. The journal of "
        "serial TS2 cannot be written: a write failed (Input/output error). " +
            after);
}

// The file systems that write a rewritten block to new space (where a store into a mapped page
// of a full disk would end the program) are told from the others.
TEST(DriveJournalFolder, KnowsWhichFileSystemsCopyOnWrite) {
    EXPECT_TRUE(DriveJournalFolder::copiesOnWrite(0x9123683EUL));  // btrfs
    EXPECT_TRUE(DriveJournalFolder::copiesOnWrite(0x2FC12FC1UL));  // ZFS
    EXPECT_TRUE(DriveJournalFolder::copiesOnWrite(0xCA451A4EUL));  // bcachefs
    EXPECT_FALSE(DriveJournalFolder::copiesOnWrite(0xEF53UL));     // ext4
    EXPECT_FALSE(DriveJournalFolder::copiesOnWrite(0x58465342UL)); // XFS
    EXPECT_FALSE(DriveJournalFolder::copiesOnWrite(0x01021994UL)); // tmpfs
}
