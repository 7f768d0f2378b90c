/*
 * Drives a host through raw request bytes and checks its replies, statistics, log lines, lamp
 * states and disk images. The helpers build 256-byte sectors and request frames. A fixture then
 * mounts them as temporary image files, and the bytes passed to send come back as entries in the
 * delegate's reply list. Each test builds its own host, but steps inside a test share that host's
 * counters, log and unfinished transactions, so their order matters. An extended read takes two
 * steps: the frame brings the sector, and only the guest's two checksum bytes bring the status.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "HostTestSupport.h"
#include "Model/Engine/FileError.h"
#include "TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// A uniform sector has a checksum of 256 times its value, so the expected sums can be read off
// directly: sectorOf(2) gives 0x0200 and sectorOf(7) gives 0x0700.
Bytes sectorOf(std::uint8_t value) {
    return Bytes(256, value);
}

// Every byte differs, so a shifted or reordered sector can't compare equal as it could with a
// uniform one. The bytes 0 to 255 add up to 32640, which is the 0x7F80 that the tests expect.
Bytes ascending() {
    Bytes bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

// Builds the five bytes shared by reads and writes: operation, drive, then the sector number in
// three bytes, highest first. 0x010203 becomes 01 02 03, and bits above the lowest 24 are dropped.
Bytes readFrame(std::uint8_t op, std::uint8_t drive, std::int64_t lsn) {
    return {op, drive, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
            static_cast<std::uint8_t>(lsn)};
}

// Adds the bytes as plain unsigned values and sends the high byte first. A full sector of 0xFF
// sums to 0xFF00, so the sum of 256 bytes always fits in the two bytes.
Bytes checksumBytes(const Bytes& sector) {
    unsigned sum = std::accumulate(sector.begin(), sector.end(), 0u);
    return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
}

// A write is the read header followed by the sector and its checksum, 5 + 256 + 2 = 263 bytes.
// Leaving out the checksum gives the right one; passing one, such as two zeros, lets a test send a
// mismatch.
Bytes writeFrame(std::uint8_t op, std::uint8_t drive, std::int64_t lsn, const Bytes& sector,
                 std::optional<Bytes> checksum = std::nullopt) {
    Bytes frame = readFrame(op, drive, lsn);
    frame.insert(frame.end(), sector.begin(), sector.end());
    Bytes sum = checksum.value_or(checksumBytes(sector));
    frame.insert(frame.end(), sum.begin(), sum.end());
    return frame;
}

// Joins the sectors in order, so with 256-byte sectors, sector n starts at byte 256 * n. The
// callback receives that index, which lets a test give each sector its own content.
Bytes image(std::size_t sectors, const std::function<Bytes(std::size_t)>& sectorAt) {
    Bytes bytes;
    for (std::size_t i = 0; i < sectors; ++i) {
        Bytes s = sectorAt(i);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    return bytes;
}

// A sector whose first bytes name the disk and the sector within it.
Bytes labelled(std::uint8_t disk, std::size_t sector) {
    Bytes bytes(256, disk);
    // The index needs two bytes because disks here have up to 630 sectors: 629 is stored as 0x02
    // 0x75. The remaining 254 bytes keep the disk number.
    bytes[0] = static_cast<std::uint8_t>(sector >> 8);
    bytes[1] = static_cast<std::uint8_t>(sector);
    return bytes;
}

struct DiskHost : HostFixture {
    TemporaryFolder folder;

    // Writes the bytes to a file in the temporary folder and inserts that file. The default name
    // depends only on the drive number, so a second image for the same drive needs its own name if
    // the first file is to stay as it was.
    std::string mount(std::int64_t drive, const Bytes& bytes, const std::string& name = {}) {
        std::string path = folder.write(name.empty() ? "disk" + std::to_string(drive) + ".dsk" : name, bytes);
        host->insertVirtualDisk(drive, path);
        return path;
    }
    // Gives nullptr when no drive has that number. The tests use the result without a check, so
    // they must mount the drive first.
    std::shared_ptr<VirtualDrive> drive(std::int64_t number) {
        for (const auto& d : host->virtualDrives()) {
            if (d->driveNumber() == number) {
                return d;
            }
        }
        return nullptr;
    }
    const TessarineStatistics& stats() const { return host->statistics(); }
    // Replies and completions pile up across requests, so a test that counts or indexes them must
    // clear them first. The statistics, the log and the host's state stay as they are.
    void clear() {
        delegate.replies.clear();
        delegate.completions.clear();
    }
    // One READEX with the right checksum; returns the sector and the status byte.
    std::pair<Bytes, std::uint8_t> readEx(std::uint8_t driveByte, std::int64_t lsn, std::uint8_t op = 0xD2) {
        // Earlier replies have to go because the sector and the status are picked by position, 0
        // and 1.
        clear();
        send(readFrame(op, driveByte, lsn));
        EXPECT_EQ(delegate.replies.size(), 1u);
        Bytes sector = delegate.replies.at(0);
        // The checksum is computed from the sector that arrived, not from the one expected, so the
        // host sees a match even when it served zeros for a refused read.
        send(checksumBytes(sector));
        EXPECT_EQ(delegate.replies.size(), 2u);
        // The count checks above don't stop the function, but at() throws if a reply is missing,
        // so a lost reply can't turn into an invalid access.
        return {sector, delegate.replies.at(1).at(0)};
    }
};

} // namespace

TEST(DiskOperations, ReadSendsStatusChecksumAndSectorAsThreePieces) {
    DiskHost t;
    // Sector 0 is all zeros and sector 1 ascending, so serving the wrong sector would change both
    // the checksum and the data.
    t.mount(0, image(2, [](std::size_t i) { return i == 1 ? ascending() : sectorOf(0); }));
    t.send(readFrame(0x52, 0, 1));
    ASSERT_EQ(t.delegate.replies.size(), 3u);
    EXPECT_EQ(t.delegate.replies[0], Bytes{0x00});
    EXPECT_EQ(t.delegate.replies[1], (Bytes{0x7F, 0x80}));
    EXPECT_EQ(t.delegate.replies[2], ascending());
    EXPECT_TRUE(t.host->serialBuffer().empty());
    EXPECT_TRUE(t.host->isAtDiskChangeBoundary());
    EXPECT_TRUE(t.delegate.completions.empty());
    EXPECT_EQ(t.stats().readCount, 1);
    EXPECT_EQ(t.stats().percentReadsOK, 100);
    EXPECT_EQ(t.stats().lastLSN, 1);
}

TEST(DiskOperations, ReadOfAnUnmountedDriveAnswersOnlyF0) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    // The three bytes of the sector number differ, so lastLSN would expose a swapped order. The
    // request is recorded as the last one although it isn't counted as a read.
    t.send(readFrame(0x52, 3, 0x010203));
    ASSERT_EQ(t.delegate.replies.size(), 1u);
    EXPECT_EQ(t.delegate.replies[0], Bytes{0xF0});
    EXPECT_EQ(t.stats().readCount, 0);
    EXPECT_EQ(t.stats().lastDriveNumber, 3);
    EXPECT_EQ(t.stats().lastLSN, 0x010203);
}

TEST(DiskOperations, FramesArrivingByteByByteAreServedOnceAndTwoFramesInOneBlockBoth) {
    DiskHost t;
    t.mount(0, image(2, [](std::size_t i) { return sectorOf(static_cast<std::uint8_t>(i + 1)); }));
    Bytes frame = readFrame(0x72, 0, 1);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        // Checked before each byte goes out, so this also proves that four of the five bytes draw
        // no reply.
        EXPECT_TRUE(t.delegate.replies.empty());
        t.send(Bytes{frame[i]});
    }
    ASSERT_EQ(t.delegate.replies.size(), 3u);
    // A repeated read counts in both totals: reReadCount is a subset of readCount, not a separate
    // tally.
    EXPECT_EQ(t.stats().reReadCount, 1);
    EXPECT_EQ(t.stats().readCount, 1);

    t.clear();
    Bytes both = readFrame(0x52, 0, 0);
    Bytes second = readFrame(0x52, 0, 1);
    both.insert(both.end(), second.begin(), second.end());
    t.send(both);
    ASSERT_EQ(t.delegate.replies.size(), 6u);
    // Each read gives three replies with the sector last, so the two sectors are at 2 and 5.
    EXPECT_EQ(t.delegate.replies[2], sectorOf(1));
    EXPECT_EQ(t.delegate.replies[5], sectorOf(2));
}

TEST(DiskOperations, ReadPercentagesTruncate) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.send(readFrame(0x52, 0, 0));
    t.send(readFrame(0x52, 0, 0));
    t.send(readFrame(0x52, 0, 0));
    t.send(readFrame(0x72, 0, 0));
    EXPECT_EQ(t.stats().readCount, 4);
    // One of the four reads was a repeat, which leaves 3 / 4 = 75 percent.
    EXPECT_EQ(t.stats().percentReadsOK, 75);

    DiskHost u;
    u.mount(0, sectorOf(1));
    u.readEx(0, 0);
    u.readEx(0, 0);
    u.readEx(0, 0, 0xF2);
    EXPECT_EQ(u.stats().readCount, 3);
    EXPECT_EQ(u.stats().reReadCount, 1);
    // One repeat in three reads leaves 2 / 3 = 66.67 percent, reported as 66. The exact 75 above
    // could not tell truncation from rounding.
    EXPECT_EQ(u.stats().percentReadsOK, 66);
}

TEST(DiskOperations, ReadExWithAWrongChecksumAnswersF4AndTheRetryIsCounted) {
    DiskHost t;
    t.host->setDetailedOpcodeLogging(true);
    t.mount(0, image(2, [](std::size_t) { return ascending(); }));
    t.send(readFrame(0xD2, 0, 1));
    ASSERT_EQ(t.delegate.replies.size(), 1u);
    EXPECT_EQ(t.delegate.replies[0], ascending());
    EXPECT_FALSE(t.host->isAtDiskChangeBoundary()); // waiting for the checksum
    // One more than the right sum, 0x7F80. The read still counts in readCount, which is why the
    // retry below brings the total to 2 and the percentage to 50.
    t.send({0x7F, 0x81});
    ASSERT_EQ(t.delegate.replies.size(), 2u);
    EXPECT_EQ(t.delegate.replies[1], Bytes{0xF4});
    EXPECT_EQ(t.stats().readCount, 1);
    EXPECT_TRUE(t.host->log().find("OP_READEX(drive=0, lsn=0x1) -> 244, hostChecksum=0x7F80, "
                                   "guestChecksum=0x7F81\n") != std::string::npos);
    ASSERT_FALSE(t.env.console.lines.empty());
    EXPECT_EQ(t.env.console.lines.back(),
              "OP_READEX(drive=0, lsn=0x1) -> 244, hostChecksum=0x7F80, guestChecksum=0x7F81");

    auto [sector, status] = t.readEx(0, 1, 0xF2);
    EXPECT_EQ(sector, ascending());
    EXPECT_EQ(status, 0x00);
    EXPECT_EQ(t.stats().readCount, 2);
    EXPECT_EQ(t.stats().reReadCount, 1);
    EXPECT_EQ(t.stats().percentReadsOK, 50);
    EXPECT_TRUE(t.delegate.completions.empty());
    EXPECT_TRUE(t.host->isAtDiskChangeBoundary());
}

TEST(DiskOperations, ReadExOfAnUnmountedDriveSendsZerosThenF0) {
    DiskHost t;
    // The guest's checksum of the zero sector is 0 and matches, so the status reports the absent
    // drive and not a checksum error.
    auto [sector, status] = t.readEx(5, 0);
    EXPECT_EQ(sector, sectorOf(0));
    EXPECT_EQ(status, 240);
    EXPECT_EQ(t.stats().readCount, 0);
    // Errors are logged and printed even without detailed logging.
    EXPECT_EQ(t.host->log(), "OP_READEX(drive=5, lsn=0x0) -> 240, hostChecksum=0x0, guestChecksum=0x0\n");
}

// The last error names its drive and stands until that drive answers with success again; success
// on another drive leaves it standing, and the number itself stays for the diagnostics.
TEST(DiskOperations, ALastErrorStandsUntilItsDriveReadsAgain) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    EXPECT_FALSE(t.stats().lastErrorStands);
    t.readEx(2, 0);
    EXPECT_EQ(t.stats().lastError, 240);
    EXPECT_EQ(t.stats().lastErrorDrive, 2);
    EXPECT_TRUE(t.stats().lastErrorStands);
    // Drive 0 succeeds here, but the standing error belongs to drive 2, so it must remain.
    t.readEx(0, 0);
    EXPECT_TRUE(t.stats().lastErrorStands);
    t.mount(2, sectorOf(3));
    EXPECT_EQ(t.readEx(2, 0).second, 0);
    EXPECT_FALSE(t.stats().lastErrorStands);
    EXPECT_EQ(t.stats().lastError, 240);
}

TEST(DiskOperations, SuccessfulLinesAppearOnlyWithDetailedLogging) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.readEx(0, 0);
    t.send(writeFrame(0x57, 0, 0, sectorOf(2)));
    t.send({0x47, 9, 0x02});
    EXPECT_EQ(t.host->log(), "");
    EXPECT_TRUE(t.env.console.lines.empty());
    t.host->setDetailedOpcodeLogging(true);
    t.readEx(0, 0);
    t.send(writeFrame(0x77, 0, 1, sectorOf(2)));
    t.send({0x47, 9, 0x02});
    t.send({0x53, 1, 0x2D});
    // The checksum is 0x200, not the 0x100 of the mounted image, because the earlier unlogged
    // write had already replaced sector 0 with twos.
    EXPECT_EQ(t.host->log(), "OP_READEX(drive=0, lsn=0x0) -> 0, hostChecksum=0x200, guestChecksum=0x200\n"
                             "OP_WRITE(drive=0, lsn=0x1) -> 0\n"
                             "OP_GETSTAT(drive=9, SS.Size)\n"
                             "OP_SETSTAT(drive=1, 0x2D)\n");
    EXPECT_TRUE(t.env.console.lines.empty());
}

// With the mapping on, the sector number alone picks the disk: lsn / 630 is the disk and lsn % 630
// the sector within it. The drive byte, 7 in these reads, doesn't choose the disk.
TEST(DiskOperations, HDBDOSMappingSpreadsOneAddressSpaceOverDisksOf630Sectors) {
    DiskHost t;
    t.host->setHDBDOSMapping(true);
    t.host->setDetailedOpcodeLogging(true);
    for (std::uint8_t disk : {0, 1, 255}) {
        t.mount(disk, image(630, [disk](std::size_t i) { return labelled(disk, i); }));
    }
    t.mount(2, Bytes(161024, 2)); // one sector short of a disk
    struct Case {
        std::int64_t lsn;
        std::uint8_t status;
        Bytes sector;
        std::uint8_t lastDrive;
    };
    // 700 is 630 + 70, so disk 1, sector 70. 161279 is 255 * 630 + 629, the last sector of disk
    // 255. 161280 would need disk 256, so it is refused and the drive byte 7 is what gets
    // recorded. 1260 falls on sector 0 of disk 2, which is refused because the image is short,
    // even though that sector exists. 1890 falls on disk 3, which isn't mounted.
    const Case cases[] = {
        {629, 0, labelled(0, 629), 0},        {630, 0, labelled(1, 0), 1},   {700, 0, labelled(1, 70), 1},
        {161279, 0, labelled(255, 629), 255}, {161280, 240, sectorOf(0), 7}, {1260, 240, sectorOf(0), 2},
        {1890, 240, sectorOf(0), 3},
    };
    for (const auto& c : cases) {
        auto [sector, status] = t.readEx(7, c.lsn);
        EXPECT_EQ(status, c.status) << c.lsn;
        EXPECT_EQ(sector, c.sector) << c.lsn;
        EXPECT_EQ(t.stats().lastDriveNumber, c.lastDrive) << c.lsn;
        EXPECT_EQ(t.stats().lastLSN, c.lsn);
    }
    EXPECT_NE(t.host->log().find("OP_READEX(drive=7, lsn=0x27600, outside HDB-DOS disk range) -> 240"),
              std::string::npos);
    EXPECT_NE(t.host->log().find("OP_READEX(drive=7, lsn=0x2bc, mapped=TS1:0x46) -> 0"), std::string::npos);

    t.clear();
    t.send(readFrame(0x52, 0, 161280));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF0}});
    t.clear();
    t.send(writeFrame(0x57, 0, 161280, sectorOf(9)));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF0}});
    t.clear();
    t.send(writeFrame(0x57, 0, 631, sectorOf(9)));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0x00}});
    // Sector 631 maps to disk 1, sector 1. Byte 5 lies past the two index bytes and held the disk
    // number 1 before, so a 9 there proves that the write landed.
    EXPECT_EQ(t.drive(1)->readSector(1, true).bytes[5], 9);
}

TEST(DiskOperations, WriteStoresInMemoryOnlyAndPadsPastTheEnd) {
    DiskHost t;
    std::string path = t.mount(0, sectorOf(1));
    Bytes frame = writeFrame(0x57, 0, 2, sectorOf(0x33));
    // All but the last checksum byte: the host must stay silent until the frame is complete.
    t.send(Bytes(frame.begin(), frame.end() - 1));
    EXPECT_TRUE(t.delegate.replies.empty());
    t.send(Bytes{frame.back()});
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0x00}});
    EXPECT_EQ(t.delegate.completions, std::vector<std::uint8_t>{0x57});
    EXPECT_EQ(t.stats().writeCount, 1);
    EXPECT_EQ(t.stats().percentWritesOK, 100);

    auto snapshot = t.drive(0)->recoverySnapshotIfChanged();
    ASSERT_TRUE(snapshot);
    // Writing sector 2 of a one-sector image leaves a gap at sector 1, which is filled with 0xFF.
    // The result is three sectors, 768 bytes: ones, padding, then the written data.
    Bytes expected = sectorOf(1);
    Bytes pad(256, 0xFF);
    expected.insert(expected.end(), pad.begin(), pad.end());
    Bytes written = sectorOf(0x33);
    expected.insert(expected.end(), written.begin(), written.end());
    EXPECT_EQ(*snapshot, expected);
    // The file still holds the single original sector; only save() brings it level with memory.
    EXPECT_EQ(TemporaryFolder::read(path), sectorOf(1));
    t.drive(0)->save();
    EXPECT_EQ(TemporaryFolder::read(path), expected);
}

TEST(DiskOperations, WriteWithABadChecksumAnswersF4AndChangesNothing) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.send(writeFrame(0x57, 0, 0, sectorOf(2), Bytes{0, 0}));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF4}});
    EXPECT_EQ(t.stats().writeCount, 0);
    EXPECT_FALSE(t.drive(0)->recoverySnapshotIfChanged());
    // No drive: 240 before the checksum is looked at.
    t.clear();
    t.send(writeFrame(0x77, 4, 0, sectorOf(2), Bytes{0, 0}));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF0}});
    // The rewrite 0x77 is announced as 0x57, and a refused write is announced too. It also raises
    // reWriteCount while writeCount stays at 0.
    EXPECT_EQ(t.delegate.completions, std::vector<std::uint8_t>{0x57});
    EXPECT_EQ(t.stats().reWriteCount, 1);
    EXPECT_EQ(t.stats().writeCount, 0);
}

TEST(DiskOperations, RewritePercentages) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.send(writeFrame(0x57, 0, 0, sectorOf(2)));
    t.send(writeFrame(0x77, 0, 0, sectorOf(2)));
    EXPECT_EQ(t.stats().writeCount, 2);
    EXPECT_EQ(t.stats().reWriteCount, 1);
    EXPECT_EQ(t.stats().percentWritesOK, 50);
}

TEST(DiskOperations, DriveReplacedBetweenTheReadExPhasesIsRefusedUntilTheTransactionEnds) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.send(readFrame(0xD2, 0, 0));
    ASSERT_EQ(t.delegate.replies.size(), 1u);
    EXPECT_EQ(t.delegate.replies[0], sectorOf(1));
    // A separate file name keeps the first image untouched, so what changes between the two phases
    // is the mounted drive. The guest's checksum matches the sector it was sent, yet the
    // transaction ends with 0xF0.
    t.mount(0, sectorOf(2), "replacement.dsk");
    t.send(checksumBytes(sectorOf(1)));
    EXPECT_EQ(t.delegate.replies.back(), Bytes{0xF0});

    auto [sector, status] = t.readEx(0, 0);
    EXPECT_EQ(sector, sectorOf(2));
    EXPECT_EQ(status, 0);
}

TEST(DiskOperations, ReloadedDriveDuringAReadExIsRefused) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    t.send(readFrame(0xD2, 0, 0));
    // The drive number and the bytes stay the same, so comparing contents would not notice the
    // reload; the read already begun is refused all the same.
    t.drive(0)->reload();
    t.send(checksumBytes(sectorOf(1)));
    EXPECT_EQ(t.delegate.replies.back(), Bytes{0xF0});
}

TEST(DiskOperations, LeasedDriveGives240AndZerosAndKeepsItsImage) {
    DiskHost t;
    t.mount(0, sectorOf(1));
    auto lease = t.drive(0)->beginEditorLease();

    t.send(readFrame(0x52, 0, 0));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF0}});
    // Unlike a read from an unmounted drive, a refused read from a leased drive is counted. The
    // refused write further down is counted in the same way.
    EXPECT_EQ(t.stats().readCount, 1);

    auto [sector, status] = t.readEx(0, 0);
    EXPECT_EQ(sector, sectorOf(0));
    EXPECT_EQ(status, 240);
    t.clear();
    t.send(readFrame(0xD2, 0, 0));
    // The zero sector sums to 0, so 0x1234 is a mismatch, and for a leased drive that outranks the
    // 0xF0 a matching checksum would get.
    t.send({0x12, 0x34});
    EXPECT_EQ(t.delegate.replies.back(), Bytes{0xF4});

    t.clear();
    t.send(writeFrame(0x57, 0, 0, sectorOf(9)));
    EXPECT_EQ(t.delegate.replies, std::vector<Bytes>{Bytes{0xF0}});
    EXPECT_EQ(t.stats().writeCount, 1);
    t.drive(0)->finishEditorLease(lease.token, std::nullopt);
    // The original ones are still there, so the write sent during the lease was dropped and not
    // held back for later.
    EXPECT_EQ(t.readEx(0, 0).first, sectorOf(1));
}

TEST(DiskOperations, StatusRequestsRecordAndAnswerNothing) {
    DiskHost t;
    // The request is three bytes long. With the code byte still to come, nothing may be recorded,
    // so the last drive stays 0. No drive is mounted in this test, and both requests are recorded
    // anyway.
    t.send({0x47, 9});
    EXPECT_EQ(t.stats().lastDriveNumber, 0);
    t.send({0x02});
    EXPECT_TRUE(t.delegate.replies.empty());
    EXPECT_EQ(t.stats().lastDriveNumber, 9);
    EXPECT_EQ(t.stats().lastGetStat, 2);
    t.send({0x53, 4, 0x29});
    EXPECT_EQ(t.stats().lastDriveNumber, 4);
    EXPECT_EQ(t.stats().lastSetStat, 0x29);
    EXPECT_EQ(t.delegate.completions, (std::vector<std::uint8_t>{0x47, 0x53}));
    EXPECT_TRUE(t.host->isAtDiskChangeBoundary());
}

TEST(DiskOperations, DriveLampsPulseForTheDriveServed) {
    DiskHost t;
    t.mount(1, sectorOf(1));
    t.send(readFrame(0x52, 1, 0));
    EXPECT_TRUE(t.host->driveActivities()[1].isReading);
    t.send(writeFrame(0x57, 1, 0, sectorOf(2)));
    EXPECT_TRUE(t.host->driveActivities()[1].isWriting);
    // Time moves only when the test advances the scheduler, so read and write happen at the same
    // instant and both lamps are due to go out at 180 ms.
    t.env.scheduler.advance(std::chrono::milliseconds(180));
    EXPECT_FALSE(t.host->driveActivities()[1].isReading);
    EXPECT_FALSE(t.host->driveActivities()[1].isWriting);
}

TEST(DiskOperations, EveryFixtureSectorReadsBackThroughReadEx) {
    const fs::path fixtures = TESSARINE_FIXTURES;
    for (const char* folder : {"decb", "os9"}) {
        for (const auto& entry : fs::directory_iterator(fixtures / folder)) {
            DiskHost t;
            Bytes original = TemporaryFolder::read(entry.path().string());
            // Mounts the fixture file itself, not a copy, so this test must not write to the drive
            // or save it.
            t.host->insertVirtualDisk(1, entry.path().string());
            // The loop below counts whole sectors; a partial one at the end would be left out by
            // the division, so the size is checked first.
            ASSERT_EQ(original.size() % 256, 0u) << entry.path();
            Bytes served;
            for (std::size_t lsn = 0; lsn < original.size() / 256; ++lsn) {
                auto [sector, status] = t.readEx(1, static_cast<std::int64_t>(lsn));
                ASSERT_EQ(status, 0) << entry.path() << " " << lsn;
                served.insert(served.end(), sector.begin(), sector.end());
            }
            EXPECT_EQ(served, original) << entry.path();
        }
    }
}

TEST(DiskOperations, ASectorReadAnnouncesTheStatisticsOnceAndTheLampOnlyWhenItChanges) {
    using Field = TessarineHost::Field;
    using namespace std::chrono_literals;
    DiskHost t;
    t.mount(0, image(2, [](std::size_t) { return sectorOf(7); }));
    std::vector<Field> heard;
    auto subscription = t.host->subscribe([&](Field field) { heard.push_back(field); });
    struct Step {
        const char* name;
        std::function<void()> action;
        std::vector<Field> heard;
    };
    // The steps build on each other and must run in this order. Time stands still during the three
    // reads, so the lamp lit by the first stays lit and the other two announce only the
    // statistics. Advancing by 180 ms then announces only the lamp.
    const std::vector<Step> steps = {
        {"first read: the lamp lights", [&] { t.readEx(0, 1); }, {Field::driveActivities, Field::statistics}},
        {"read while lit", [&] { t.readEx(0, 0); }, {Field::statistics}},
        {"the frame and checksum in one block",
         [&] {
             // The checksum can be sent before the sector is seen because both sectors are filled
             // with 7. The host has to keep the two bytes after the frame for the second phase.
             Bytes both = readFrame(0xD2, 0, 1);
             Bytes sum = checksumBytes(sectorOf(7));
             both.insert(both.end(), sum.begin(), sum.end());
             t.send(both);
         },
         {Field::statistics}},
        {"the lamp goes out 0.18 s later", [&] { t.env.scheduler.advance(180ms); }, {Field::driveActivities}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The subscription appends to this one list throughout, so it is emptied to hold only what
        // the current step causes.
        heard.clear();
        step.action();
        EXPECT_EQ(heard, step.heard);
    }
    EXPECT_EQ(t.stats().readCount, 3);
}

// Every sector transfer leaves its checksum in the statistics: the one the host sent with a read, and
// the one of the sector a write brought (also when the guest's own checksum was wrong).
TEST(DiskOperations, TheStatisticsKeepTheLastSectorsChecksum) {
    DiskHost t;
    t.mount(0, image(3, [](std::size_t i) {
                return i == 1 ? ascending() : sectorOf(static_cast<std::uint8_t>(i));
            }));
    EXPECT_EQ(t.stats().lastCheckSum, 0);
    struct Step {
        const char* name;
        std::function<void()> action;
        std::uint16_t checksum;
    };
    // Neighbouring steps expect different sums, so a value left over from the step before can't
    // pass. The guest's wrong sums, 0x0001 and 0x0000, must not show up: the host's own 0x7F80 and
    // 0x0500 (5 * 256) are kept.
    const std::vector<Step> steps = {
        {"READ", [&] { t.send(readFrame(0x52, 0, 1)); }, 0x7F80},
        {"READEX", [&] { t.readEx(0, 2); }, 0x0200},
        {"READEX answered with a wrong checksum",
         [&] {
             t.send(readFrame(0xD2, 0, 1));
             t.send({0, 1});
         },
         0x7F80},
        {"WRITE", [&] { t.send(writeFrame(0x57, 0, 0, sectorOf(3))); }, 0x0300},
        {"WRITE with a wrong checksum",
         [&] {
             t.send(writeFrame(0x57, 0, 0, sectorOf(5), Bytes{0, 0}));
         },
         0x0500},
    };
    for (const Step& step : steps) {
        step.action();
        EXPECT_EQ(t.stats().lastCheckSum, step.checksum) << step.name;
    }
    EXPECT_EQ(t.stats().lastError, 0xF4);
}
