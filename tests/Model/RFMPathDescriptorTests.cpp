/*
 * Tests opening, reading and writing files through a path descriptor, the attribute sector built
 * from it, and the check that a real path lies under the served root. Fixture tests start from a
 * temporary root with one ten-byte file, H/data.txt. A descriptor gets a guest name and a mode, is
 * opened against the root, and then moves its filePosition with each read or write that transfers
 * bytes. Some attribute tests fill in a descriptor by hand and open no file.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "Model/RFM/RFMContainment.h"
#include "Model/RFM/RFMMode.h"
#include "Model/RFM/RFMPathDescriptor.h"
#include "Model/RFM/RFMStatus.h"
#include "RFMTemporaryRoot.h"

namespace {

using Bytes = RFMPathDescriptor::Bytes;

// In the modes used here 0x01 reads, 0x02 writes, 0x03 does both, and 0x80 is added to open a
// directory.
RFMPathDescriptor descriptorFor(const std::string& pathname, std::int64_t mode) {
    RFMPathDescriptor descriptor;
    descriptor.pathname = pathname;
    descriptor.mode = mode;
    return descriptor;
}

class RFMPathDescriptorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root.makeFolder("H");
        root.writeFile("H/data.txt", "ABCDEFGHIJ");
    }
    RFMTemporaryRoot root;
};

TEST_F(RFMPathDescriptorTest, OpensReadsAndReportsTheEnd) {
    auto d = descriptorFor("/H/data.txt", 0x01);
    ASSERT_EQ(d.openLocalFile(root.path(), false), RFMStatus::success);
    EXPECT_EQ(d.byteCount(), 10);
    auto [status, bytes] = d.readFromFile(4);
    EXPECT_EQ(status, RFMStatus::success);
    EXPECT_EQ(bytes, (Bytes{'A', 'B', 'C', 'D'}));
    EXPECT_EQ(d.filePosition, 4);
    // Only six bytes are left, and a short read is still a success. The end is reported by the
    // next read that wants at least one byte, so a read of zero bytes succeeds even there.
    EXPECT_EQ(d.readFromFile(100).second.size(), 6u);
    EXPECT_EQ(d.readFromFile(1).first, RFMStatus::endOfFile);
    EXPECT_EQ(d.readFromFile(0).first, RFMStatus::success);
}

TEST_F(RFMPathDescriptorTest, ReadOnlyHandleRefusesWritesAndKeepsTheFile) {
    auto d = descriptorFor("/H/data.txt", 0x01);
    ASSERT_EQ(d.openLocalFile(root.path(), false), RFMStatus::success);
    EXPECT_EQ(d.writeToFile({'x'}, false), RFMStatus::writeError);
    EXPECT_EQ(root.readFile("H/data.txt"),
              (std::vector<unsigned char>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
}

TEST_F(RFMPathDescriptorTest, UpdateModeWritesAtThePosition) {
    auto d = descriptorFor("/H/data.txt", 0x03);
    ASSERT_EQ(d.openLocalFile(root.path(), false), RFMStatus::success);
    d.filePosition = 8;
    EXPECT_EQ(d.writeToFile({'x', 'y', 'z'}, false), RFMStatus::success);
    EXPECT_EQ(d.filePosition, 11);
    EXPECT_EQ(d.byteCount(), 11);
    EXPECT_EQ(*d.attributes.size, 11);
    auto text = root.readFile("H/data.txt");
    EXPECT_EQ(std::string(text.begin(), text.end()), "ABCDEFGHxyz");
}

TEST_F(RFMPathDescriptorTest, CreateKeepsAnExistingFileAndMakesAMissingOne) {
    auto existing = descriptorFor("/H/data.txt", 0x02);
    ASSERT_EQ(existing.openLocalFile(root.path(), true), RFMStatus::success);
    EXPECT_EQ(existing.byteCount(), 10);

    auto fresh = descriptorFor("/H/new.txt", 0x02);
    ASSERT_EQ(fresh.openLocalFile(root.path(), true), RFMStatus::success);
    EXPECT_EQ(fresh.byteCount(), 0);
    EXPECT_EQ(fresh.writeToFile({'h', 'i'}, false), RFMStatus::success);
    EXPECT_EQ(root.readFile("H/new.txt"), (std::vector<unsigned char>{'h', 'i'}));

    auto missing = descriptorFor("/H/absent.txt", 0x01);
    EXPECT_EQ(missing.openLocalFile(root.path(), false), RFMStatus::pathNotFound);
    auto noFolder = descriptorFor("/H/nofolder/x", 0x02);
    EXPECT_EQ(noFolder.openLocalFile(root.path(), true),
              RFMStatus::notAccessible); // a missing folder is not writable
}

TEST_F(RFMPathDescriptorTest, PermissionRefusalsAnswerNotAccessible) {
    // The test may run as root, where access(2) grants everything: the check is injected.
    const std::string lockedFolder = root / "H";
    auto denyWritesInH = [&](const std::string& path, int accessMode) {
        // rfind with position 0 looks only at the start of the path, so it works as a prefix test.
        // The added slash keeps a neighbour such as Hx from matching H.
        if ((accessMode & W_OK) && (path == lockedFolder || path.rfind(lockedFolder + "/", 0) == 0)) {
            return false;
        }
        return true;
    };
    auto create = descriptorFor("/H/new.txt", 0x02);
    EXPECT_EQ(create.openLocalFile(root.path(), true, denyWritesInH), RFMStatus::notAccessible);
    EXPECT_FALSE(std::filesystem::exists(root / "H/new.txt"));

    auto update = descriptorFor("/H/data.txt", 0x03);
    // Update mode needs write access as well, so it is refused even though the file can be read.
    // The read-only open after it passes the same check.
    EXPECT_EQ(update.openLocalFile(root.path(), false, denyWritesInH), RFMStatus::notAccessible);

    auto read = descriptorFor("/H/data.txt", 0x01);
    EXPECT_EQ(read.openLocalFile(root.path(), false, denyWritesInH), RFMStatus::success);

    auto denyReads = [](const std::string&, int accessMode) { return (accessMode & R_OK) == 0; };
    auto unreadable = descriptorFor("/H/data.txt", 0x01);
    EXPECT_EQ(unreadable.openLocalFile(root.path(), false, denyReads), RFMStatus::notAccessible);
}

TEST_F(RFMPathDescriptorTest, NamesThatLeaveTheRootAreRefused) {
    root.makeFolder("H/inner");
    root.link("H/out", "/etc");
    root.link("H/in", root / "H/inner");
    root.writeFile("H/inner/f", "in");
    root.link("H/dangling", root / "H/nothing-here");

    using namespace std::string_literals;
    struct Case {
        // A std::string, because one name holds a zero byte in the middle; as a plain C string it
        // would end at /H/da.
        std::string name;
        std::uint8_t expected;
    };
    // A name that leads out of the root answers notAccessible, while one that stays inside but
    // finds nothing answers pathNotFound. /H/../../data.txt succeeds because the dots cannot climb
    // above H, which leaves /H/data.txt.
    const Case cases[] = {
        {"../x", RFMStatus::notAccessible},          // relative, no current directory
        {"/H/out/passwd", RFMStatus::notAccessible}, // a link that leads out of the root
        {"/H/out", RFMStatus::notAccessible},
        {"/../x", RFMStatus::notAccessible}, // a first component of dots is kept
        {"~x", RFMStatus::notAccessible},
        {"/H/../../data.txt", RFMStatus::success}, // clamped below the top folder
        {"/H/in/f", RFMStatus::success},           // a link that stays inside is fine
        {"/H/dangling", RFMStatus::pathNotFound},
        {"", RFMStatus::pathNotFound},
        {"/H/da\0ta"s, RFMStatus::pathNotFound},
    };
    for (const auto& c : cases) {
        auto d = descriptorFor(c.name, 0x01);
        EXPECT_EQ(d.openLocalFile(root.path(), false), c.expected) << "name: " << d.pathname;
        // A refused open must not leave an open file behind in the descriptor.
        EXPECT_FALSE(d.localFile.has_value() && c.expected != RFMStatus::success);
    }
    // Creating through a link that leads out makes nothing there.
    auto create = descriptorFor("/H/out/rfm-should-not-exist", 0x02);
    EXPECT_EQ(create.openLocalFile(root.path(), true), RFMStatus::notAccessible);
}

TEST_F(RFMPathDescriptorTest, RootItselfAsALinkIsFollowedConsistently) {
    RFMTemporaryRoot other;
    // The served root is itself a link to the first temporary root. Both the root and the file
    // path have to be resolved before they are compared, or the file's real path would seem to lie
    // outside.
    other.link("served", root.path());
    auto d = descriptorFor("/H/data.txt", 0x01);
    EXPECT_EQ(d.openLocalFile(other / "served", false), RFMStatus::success);
}

TEST_F(RFMPathDescriptorTest, DirectoriesOpenOnlyInDirectoryMode) {
    root.makeFolder("H/work");
    auto asDirectory = descriptorFor("/H/work", 0x81);
    ASSERT_EQ(asDirectory.openLocalFile(root.path(), false), RFMStatus::success);
    EXPECT_EQ(asDirectory.pathname, "/H/work");
    // A directory opens without a local file; its bytes are read from fileContents instead, as the
    // end of this test shows.
    EXPECT_FALSE(asDirectory.localFile.has_value());
    EXPECT_TRUE(asDirectory.attributes.isDirectory());

    // Mode and item have to match. A folder opened as a file is notAccessible, a file opened as a
    // folder is pathNotFound, and the root cannot be opened even in directory mode.
    auto asFile = descriptorFor("/H/work", 0x01);
    EXPECT_EQ(asFile.openLocalFile(root.path(), false), RFMStatus::notAccessible);
    auto rootFolder = descriptorFor("/", 0x81);
    EXPECT_EQ(rootFolder.openLocalFile(root.path(), false), RFMStatus::pathNotFound);
    auto fileAsDirectory = descriptorFor("/H/data.txt", 0x81);
    EXPECT_EQ(fileAsDirectory.openLocalFile(root.path(), false), RFMStatus::pathNotFound);

    // 64 bytes is the size of two directory entries. From position 60 a read of ten gets the last
    // four bytes, and the read after that reports the end.
    asDirectory.fileContents = Bytes(64, 7);
    EXPECT_EQ(asDirectory.byteCount(), 64);
    asDirectory.filePosition = 60;
    EXPECT_EQ(asDirectory.readFromFile(10).second.size(), 4u);
    EXPECT_EQ(asDirectory.readFromFile(10).first, RFMStatus::endOfFile);
}

TEST_F(RFMPathDescriptorTest, PipesAreNotServed) {
    // A plain blocking open of a FIFO for reading waits until a writer appears. An open that did
    // not guard against this would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((root / "H/pipe").c_str(), 0644), 0);
    auto d = descriptorFor("/H/pipe", 0x01);
    EXPECT_EQ(d.openLocalFile(root.path(), false), RFMStatus::notAccessible);
}

TEST_F(RFMPathDescriptorTest, ReadLineStopsAtTheFirstLineEnd) {
    root.writeFile("H/lines", std::vector<unsigned char>{0x41, 0x42, 0x0A, 0x43, 0x44});
    auto d = descriptorFor("/H/lines", 0x01);
    ASSERT_EQ(d.openLocalFile(root.path(), false), RFMStatus::success);
    // The line feed 0x0A in the file comes back as a carriage return 0x0D and ends the read,
    // although ten bytes were asked for. Three bytes are used up, so the next line starts at
    // position 3. The last line has no line end and comes back without one.
    auto [status, line] = d.readLineFromFile(10);
    EXPECT_EQ(status, RFMStatus::success);
    EXPECT_EQ(line, (Bytes{0x41, 0x42, 0x0D}));
    EXPECT_EQ(d.filePosition, 3);
    EXPECT_EQ(d.readLineFromFile(10).second, (Bytes{0x43, 0x44}));
    EXPECT_EQ(d.readLineFromFile(10).first, RFMStatus::endOfFile);
}

TEST_F(RFMPathDescriptorTest, WriteLineTranslatesAndStops) {
    auto d = descriptorFor("/H/out.txt", 0x02);
    ASSERT_EQ(d.openLocalFile(root.path(), true), RFMStatus::success);
    // The carriage return is stored as 0x0A and ends the write, so 0x43 is dropped and the
    // position stops at 3.
    EXPECT_EQ(d.writeToFile({0x41, 0x42, 0x0D, 0x43}, true), RFMStatus::success);
    EXPECT_EQ(d.filePosition, 3);
    // 0xFF ends the line too but is not stored: this call adds only 0x41, and the next one adds
    // nothing and still succeeds.
    EXPECT_EQ(d.writeToFile({0x41, 0xFF, 0x42}, true), RFMStatus::success);
    EXPECT_EQ(d.writeToFile({0xFF}, true), RFMStatus::success);
    EXPECT_EQ(root.readFile("H/out.txt"), (std::vector<unsigned char>{0x41, 0x42, 0x0A, 0x41}));

    // A descriptor that was never opened has no file to write to, whatever the bytes are.
    RFMPathDescriptor closed;
    EXPECT_EQ(closed.writeToFile({1}, false), RFMStatus::pathNotFound);
}

// Has a suite name of its own because gtest does not allow TEST and TEST_F in the same suite.
TEST(RFMPathDescriptorFD, AttributeByteFollowsOwnerAndOtherBits) {
    struct Case {
        std::optional<unsigned> permissions;
        bool directory;
        std::uint8_t expected;
    };
    // Owner read, write and execute give 0x01, 0x02 and 0x04, the same rights for others give
    // 0x08, 0x10 and 0x20, and a directory adds 0x80. So 0644 is 0x01 + 0x02 + 0x08 = 0x0B, and
    // 0755 on a directory is 0x80 + 0x07 + 0x28 = 0xAF. Group bits do not count, as 0070 shows,
    // and unknown permissions give 0x0F.
    const Case cases[] = {
        {0644u, false, 0x0B}, {0755u, true, 0xAF},         {0777u, false, 0x3F},
        {0070u, false, 0x00}, {std::nullopt, false, 0x0F}, {std::nullopt, true, 0x8F},
    };
    for (const auto& c : cases) {
        RFMPathDescriptor d;
        d.attributes.posixPermissions = c.permissions;
        if (c.directory) {
            d.attributes.type = RFMFileAttributes::Type::directory;
        }
        EXPECT_EQ(d.attributeByte(), c.expected);
    }
    EXPECT_EQ(RFMPathDescriptor().attributeByte(), 0x0F);
}

// tm counts years from 1900 and months from 0. With tm_isdst at -1, mktime works out for itself
// whether daylight saving time applies; a fixed value could shift the hour.
RFMFileAttributes::TimePoint localTime(int year, int month, int day, int hour, int minute) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

TEST(RFMPathDescriptorFD, SectorCarriesDatesSizeAndLinkCount) {
    common::SystemClock clock;
    RFMPathDescriptor d;
    d.attributes.posixPermissions = 0644;
    d.attributes.modificationDate = localTime(2024, 3, 15, 14, 7);
    d.attributes.creationDate = localTime(2001, 12, 31, 23, 59);
    d.attributes.size = 0x1234567;
    auto fd = d.synthesizeFD(256, clock);
    ASSERT_EQ(fd.size(), 256u);
    // Byte 0 holds the attributes. Bytes 3 to 7 are the modification date as year less 1900,
    // month, day, hour and minute, so 2024 gives 124. Byte 8 is the link count, bytes 9 to 12 the
    // size with its high byte first, and bytes 13 to 15 the creation date without a time.
    EXPECT_EQ(Bytes(fd.begin(), fd.begin() + 16),
              (Bytes{0x0B, 0, 0, 124, 3, 15, 14, 7, 1, 0x01, 0x23, 0x45, 0x67, 101, 12, 31}));
    EXPECT_TRUE(std::all_of(fd.begin() + 16, fd.end(), [](auto b) { return b == 0; }));
    // A shorter request gets the first bytes of the same sector.
    EXPECT_EQ(d.synthesizeFD(8, clock), Bytes(fd.begin(), fd.begin() + 8));

    // 1899 less 1900 is -1, which does not fit an unsigned byte, so the year is expected as 0.
    d.attributes.modificationDate = localTime(1899, 6, 1, 0, 0);
    EXPECT_EQ(d.synthesizeFD(4, clock)[3], 0);

    // With nothing known, the dates and the size stay zero; only the default attributes and a link
    // count of 1 are filled in.
    RFMPathDescriptor unknown;
    auto blank = unknown.synthesizeFD(256, clock);
    Bytes expected(256, 0);
    expected[0] = 0x0F;
    expected[8] = 1;
    EXPECT_EQ(blank, expected);
}

TEST_F(RFMPathDescriptorTest, FDOfAnOpenFileUsesItsLiveSize) {
    common::SystemClock clock;
    auto d = descriptorFor("/H/data.txt", 0x03);
    ASSERT_EQ(d.openLocalFile(root.path(), false), RFMStatus::success);
    // 10 is the end of the file, so the write adds a byte, and the low byte of the size becomes
    // 11.
    d.filePosition = 10;
    ASSERT_EQ(d.writeToFile({'!'}, false), RFMStatus::success);
    auto fd = d.synthesizeFD(16, clock);
    EXPECT_EQ(fd[0], 0x0B);
    EXPECT_EQ(fd[12], 11);
    EXPECT_GT(fd[3], 100); // modified this century
}

TEST_F(RFMPathDescriptorTest, ContainmentResolvesMissingTails) {
    root.link("H/out", "/etc");
    // Nothing after H exists, so only H can be resolved on disk and the missing part is kept as
    // written. The last argument says whether a link in the last component is followed.
    auto inside = RFMContainment::resolve(root / "H/new/deeper/file", root.path(), true);
    EXPECT_EQ(inside.outcome, RFMContainment::Outcome::inside);
    EXPECT_EQ(inside.realPath, root / "H/new/deeper/file");
    // The link before the missing x decides the outcome, since it leads to /etc.
    EXPECT_EQ(RFMContainment::resolve(root / "H/out/x", root.path(), true).outcome,
              RFMContainment::Outcome::outside);
    // Not following the last component: the link itself lies inside.
    auto link = RFMContainment::resolve(root / "H/out", root.path(), false);
    EXPECT_EQ(link.outcome, RFMContainment::Outcome::inside);
    EXPECT_EQ(link.realPath, root / "H/out");
    // A root that does not exist cannot be compared with anything, so the answer is an outcome of
    // its own and not outside.
    EXPECT_EQ(RFMContainment::resolve(root / "H", root / "missing", true).outcome,
              RFMContainment::Outcome::unresolved);
}

} // namespace
