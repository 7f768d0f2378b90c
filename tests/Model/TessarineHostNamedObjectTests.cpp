// Mounting and creating disk images by name. Names are resolved in the process's current folder,
// so each test works in a temporary folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "HeldImageLoader.h"
#include "HostTestSupport.h"
#include "TemporaryFolder.h"

namespace {

namespace fs = std::filesystem;

// Makes a temporary folder the current folder for the duration of a test.
class InTemporaryFolder {
  public:
    // The old path is saved before the switch, since initializers run before the body. The current
    // folder belongs to the whole process, so two of these must not be active on different
    // threads.
    InTemporaryFolder() : previous_(fs::current_path()) { fs::current_path(folder.path()); }
    // The destructor body runs before the members go, so the process has left the temporary folder
    // by the time folder is destroyed.
    ~InTemporaryFolder() { fs::current_path(previous_); }
    TemporaryFolder folder;

  private:
    fs::path previous_;
};

// Builds a request as the guest sends it: the operation, a one-byte length, then the name without
// a terminator. Names must fit in 255 bytes, or the length would wrap.
Bytes frame(std::uint8_t op, const std::string& name) {
    Bytes bytes;
    bytes.reserve(name.size() + 2);
    bytes.push_back(op);
    bytes.push_back(static_cast<std::uint8_t>(name.size()));
    for (char c : name) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

Bytes mountFrame(const std::string& name) {
    return frame(0x01, name);
}
Bytes createFrame(const std::string& name) {
    return frame(0x02, name);
}

// Keeps the order of the host's list and does not sort it, so tests can tell in which order drives
// were added.
std::vector<std::int64_t> driveNumbers(const TessarineHost& host) {
    std::vector<std::int64_t> numbers;
    for (const auto& drive : host.virtualDrives()) {
        numbers.push_back(drive->driveNumber());
    }
    return numbers;
}

// Four sectors of 256 bytes. The fill value is not 0, so a sector of this image can be told from
// one of an empty image.
const Bytes image(256 * 4, 0xE5);

} // namespace

// A mount is answered with the drive number, so the first answer 0x00 means drive 0. Asking again
// for an image already in place gives its existing number and adds no drive.
TEST(TessarineHostNamedObject, MountTakesTheSmallestFreeDriveAndFindsItAgainByName) {
    InTemporaryFolder here;
    here.folder.write("games.dsk", image);
    here.folder.write("other.dsk", image);
    HostFixture f;

    f.send(mountFrame("games.dsk"));
    EXPECT_EQ(f.delegate.replies, (std::vector<Bytes>{{0x00}}));
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0}));
    EXPECT_EQ(f.host->nameLength(), 9);
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x01}));

    // Inserted by its absolute path and then asked for by its bare name; the two must be
    // recognized as the same image.
    f.host->insertVirtualDisk(1, here.folder.file("other.dsk"));
    f.send(mountFrame("other.dsk")); // served already as drive 1
    f.send(mountFrame("games.dsk")); // and this one as drive 0
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0x01, 0x00}));
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0, 1}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST(TessarineHostNamedObject, AnswersOnceTheDriveIsInPlaceAndServesTheGuestMeanwhile) {
    struct Case {
        const char* name;
        Bytes (*request)(const std::string&);
        std::uint8_t sectorZero; // of the drive once in place (create: an empty image reads as zeros)
    };
    const std::vector<Case> cases = {{"mount", mountFrame, 0xE5}, {"create", createFrame, 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InTemporaryFolder here;
        here.folder.write("served.dsk", Bytes(256, 0x11));
        here.folder.write("games.dsk", image);
        here.folder.write("other.dsk", image);
        HostFixture f;
        // This loader holds image reads back until finishReads(), which lets the test act while a
        // request is still open.
        auto loader = std::make_shared<HeldImageLoader>();
        f.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
        f.host->insertVirtualDisk(0, here.folder.file("served.dsk"));

        // sectorZero also picks the name: the mount case expects 0xE5 and asks for an existing
        // image, the create case expects 0 and asks for a new one.
        f.send(c.request(c.sectorZero ? "games.dsk" : "new.dsk"));
        EXPECT_TRUE(loader->holdsReads());
        EXPECT_TRUE(f.delegate.replies.empty());
        EXPECT_FALSE(f.host->firstDrive(1));
        // The guest reads drive 0 meanwhile and is answered.
        f.send({TessarineHost::OPREAD, 0, 0, 0, 0});
        // The read is answered in three parts, of which the third is the sector data. There is
        // none for the open request among them, as the list was empty before.
        ASSERT_EQ(f.delegate.replies.size(), 3u);
        EXPECT_EQ(f.delegate.replies[2].at(0), 0x11);
        // A second request while the first image is read takes the next drive.
        f.send(mountFrame("other.dsk"));

        f.delegate.replies.clear();
        loader->finishReads();
        // The drive numbers are settled when the requests come in, not when the images arrive. The
        // second request got 2 although drive 1 was not in place yet.
        EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x01, 0x02}));
        ASSERT_TRUE(f.host->firstDrive(1));
        EXPECT_EQ(f.host->firstDrive(1)->readSector(0, false).bytes[0], c.sectorZero);
        EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0, 1, 2}));
    }
}

TEST(TessarineHostNamedObject, AGuestThatResetWhileTheImageWasReadGetsNoAnswer) {
    InTemporaryFolder here;
    here.folder.write("games.dsk", image);
    HostFixture f;
    auto loader = std::make_shared<HeldImageLoader>();
    f.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
    f.send(mountFrame("games.dsk"));
    f.send({TessarineHost::OPRESET});
    // Drops what was sent before the image arrived, so a reply found below could come only from
    // the finished read.
    f.delegate.replies.clear();
    loader->finishReads();
    EXPECT_TRUE(f.delegate.replies.empty());
    // The drive is still put in place.
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0}));
}

TEST(TessarineHostNamedObject, MountAfterTwoDrivesAnswersTwo) {
    InTemporaryFolder here;
    here.folder.write("a.dsk", image);
    here.folder.write("b.dsk", image);
    here.folder.write("c.dsk", image);
    HostFixture f;
    f.host->insertVirtualDisk(0, here.folder.file("a.dsk"));
    f.host->insertVirtualDisk(1, here.folder.file("b.dsk"));
    f.send(mountFrame("c.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x02}));
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0, 1, 2}));
    // The drive keeps the path as the guest gave it, relative to the current folder, and not an
    // absolute one.
    EXPECT_EQ(f.host->virtualDrives()[2]->imagePath(), "c.dsk");
}

// The answer 0x00 is the same as for a mount on drive 0, so the empty drive list is what shows the
// failure. A missing file is not logged either.
TEST(TessarineHostNamedObject, MountOfAMissingFileAnswersZeroAndMountsNothing) {
    InTemporaryFolder here;
    HostFixture f;
    f.send(mountFrame("missing.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00}));
    EXPECT_TRUE(f.host->virtualDrives().empty());
    EXPECT_TRUE(f.host->log().empty());
}

TEST(TessarineHostNamedObject, NameArrivingInPiecesIsTakenWhole) {
    InTemporaryFolder here;
    here.folder.write("abc.d", image);
    HostFixture f;
    f.send({0x01, 5, 'a', 'b'});
    EXPECT_TRUE(f.delegate.replies.empty());
    // Halfway through a name the host is not at a point where disks may be changed; the first test
    // in this group sees that point reached after a complete request.
    EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
    f.send({'c', '.'});
    EXPECT_TRUE(f.delegate.replies.empty());
    // The bytes 0x5A 0x01 are answered with 0xFF, here and in the tests below, which proves that
    // reading went on right after the name.
    f.send({'d', 0x5A, 0x01}); // the name's last byte, then the next operation
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0}));
}

TEST(TessarineHostNamedObject, HighBitsOfNameBytesAreCleared) {
    InTemporaryFolder here;
    here.folder.write("A.dsk", image);
    HostFixture f;
    // Clearing bit 7 turns 0xC1 into 0x41, 'A', and 0xAE into 0x2E, the dot. Without that the file
    // would not be found; as 0 also answers a failure, the drive list is checked as well.
    f.send({0x01, 5, 0xC1, 0xAE, 'd', 's', 'k'}); // "A.dsk" with bit 7 set on two bytes
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00}));
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{0}));
}

// With length 0 no name byte follows, so the request must be answered at once. If the host waited
// for a name, it would swallow 0x5A.
TEST(TessarineHostNamedObject, ZeroLengthNameAnswersZeroAndTheNextByteIsAnOperation) {
    HostFixture f;
    f.send({0x01, 0x00, 0x5A, 0x01});
    f.send({0x02, 0x00, 0x5A, 0x01});
    EXPECT_EQ(f.delegate.replies, (std::vector<Bytes>{{0x00}, {0xFF}, {0x00}, {0xFF}}));
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x01, 0x02}));
    EXPECT_TRUE(f.host->virtualDrives().empty());
}

// Names that are refused, whatever exists on disk: each answers 0, creates nothing and mounts
// nothing; the bytes after the name are read as the next operation.
TEST(TessarineHostNamedObject, UnusableNamesAnswerZero) {
    InTemporaryFolder here;
    fs::create_directory(here.folder.path() / "inner");
    here.folder.write("x", image);
    here.folder.write("inner/x.dsk", image);
    const std::string absolute = here.folder.file("x");
    // Control characters, an absolute path, paths that leave the current folder and a directory.
    // The file x exists where the absolute path points, so that refusal is due to the form of the
    // name and not to a missing file.
    const std::vector<std::string> names = {
        std::string("a\rb"), std::string("a\x7F"), absolute, "../x", "inner/../../x", "..", "inner",
    };
    for (std::uint8_t op : {0x01, 0x02}) {
        for (const auto& name : names) {
            // Every pairing of operation and name gets its own host, so the answers and the drive
            // list of one cannot hide the failure of another.
            HostFixture f;
            Bytes bytes = frame(op, name);
            bytes.push_back(0x5A);
            bytes.push_back(0x01);
            f.send(bytes);
            EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0xFF})) << int(op) << " " << name;
            EXPECT_TRUE(f.host->virtualDrives().empty()) << int(op) << " " << name;
        }
    }
    // The names inside the folder are fine.
    HostFixture f;
    // Dots are allowed as long as the path stays inside the current folder: inner/../x comes back
    // to x, whereas inner/../../x above leaves it.
    f.send(mountFrame("inner/./x.dsk"));
    f.send(mountFrame("inner/../x"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0x01}));
}

TEST(TessarineHostNamedObject, CreateMakesAnEmptyImageOnTheSmallestFreeDrive) {
    InTemporaryFolder here;
    here.folder.write("a.dsk", image);
    HostFixture f;
    f.host->insertVirtualDisk(1, here.folder.file("a.dsk"));
    f.send(createFrame("new.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00}));
    // Drive 0 was free below the occupied drive 1, so the new image takes it. The list shows the
    // order of insertion, hence 1 before 0.
    EXPECT_EQ(driveNumbers(*f.host), (std::vector<std::int64_t>{1, 0}));
    ASSERT_TRUE(fs::is_regular_file(here.folder.path() / "new.dsk"));
    EXPECT_EQ(fs::file_size(here.folder.path() / "new.dsk"), 0u);
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x02}));
    EXPECT_EQ(f.host->nameLength(), 0); // create keeps the length to itself

    // Drives 0 and 1 are now taken, so the second image lands on drive 2.
    f.send(createFrame("second.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0x02}));
}

TEST(TessarineHostNamedObject, CreateNeverTouchesWhatExists) {
    InTemporaryFolder here;
    const Bytes kept{1, 2, 3, 4};
    here.folder.write("old.dsk", kept);
    fs::create_directory(here.folder.path() / "folder");
    // The link's target does not exist. A create that followed the link would bring target.dsk
    // into being, so the link itself must count as something that exists.
    fs::create_symlink(here.folder.path() / "target.dsk", here.folder.path() / "dangling.dsk");
    HostFixture f;

    f.send(createFrame("old.dsk"));
    f.send(createFrame("folder"));
    f.send(createFrame("dangling.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00, 0x00, 0x00}));
    EXPECT_EQ(TemporaryFolder::read(here.folder.file("old.dsk")), kept);
    EXPECT_FALSE(fs::exists(here.folder.path() / "target.dsk"));
    EXPECT_TRUE(f.host->virtualDrives().empty());
}

// The served image lies in another folder, and the current one has no games.dsk. Create still
// refuses, because a served drive already has that file name, and must leave no file behind.
TEST(TessarineHostNamedObject, CreateOfANameAlreadyServedAnswersZero) {
    InTemporaryFolder here;
    fs::create_directory(here.folder.path() / "elsewhere");
    here.folder.write("elsewhere/games.dsk", image);
    HostFixture f;
    f.host->insertVirtualDisk(0, here.folder.file("elsewhere/games.dsk"));
    f.send(createFrame("games.dsk"));
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0x00}));
    EXPECT_FALSE(fs::exists(here.folder.path() / "games.dsk"));
    EXPECT_EQ(f.host->virtualDrives().size(), 1u);
}
