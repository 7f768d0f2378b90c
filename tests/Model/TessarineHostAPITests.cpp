/*
 * Runs the ts config and ts disk commands against a real host with image files in a temporary
 * folder. A command line goes through the interpreter, and the tests then check the reply, the
 * host's drive table, the bytes a drive serves and the file on disk. The later tests swap in an
 * image loader that holds reads and saves back, so they can act between the start of a command and
 * its answer. Those tests rebuild the host first and must use the rebuilt one from then on.
 */
#include <gtest/gtest.h>

#include "common/InMemoryUserDefaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "HeldImageLoader.h"
#include "HostTestSupport.h"
#include "Model/Commands/TessarineAPIHexDump.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/Engine/FileError.h"
#include "TemporaryFolder.h"
#include "common/InMemoryUserDefaults.h"

namespace {

const std::string ok = "OK command successful\n\r";
// The folder comes from a macro set by the build. The dump test reads this image through a drive
// and straight from the file, and compares the two.
const std::string fixtureDisk = std::string(TESSARINE_FIXTURES) + "/decb/memtest2023_decb.dsk";

// Reads what is on disk, independent of any drive. A file that can't be opened gives an empty
// vector, not an error.
std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Points $HOME at a folder for the life of a test, so "~" paths stay inside it.
class ScopedHome {
  public:
    explicit ScopedHome(const std::string& folder) {
        // The value is copied into a string before HOME is changed, because the pointer from
        // getenv may not stay valid after setenv.
        if (const char* home = std::getenv("HOME")) {
            saved_ = home;
        }
        ::setenv("HOME", folder.c_str(), 1);
    }
    // Puts the old value back even when an assertion leaves the test early. The environment
    // belongs to the whole process, so a leftover folder would reach the tests that run after this
    // one.
    ~ScopedHome() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

  private:
    // Empty when HOME was not set at all, which is not the same as being set to an empty text; in
    // that case the destructor unsets it.
    std::optional<std::string> saved_;
};

// Gives the tests a host, a temporary folder and short ways to run a command, make an image and
// read the drive table.
class TessarineHostAPI : public ::testing::Test {
  protected:
    HostFixture fixture;
    TemporaryFolder folder;
    // Bound once, to the host the fixture was built with. A test that calls rebuildHost has to
    // take a new reference from fixture.host.
    TessarineHost& host = *fixture.host;

    // Through the fixture's current host: a test may build it anew with its own services.
    std::string run(const std::string& line) {
        return fixture.host->textCommands().processTessarineAPICommand(line);
    }

    // A small image file in the temporary folder whose first byte is the given value.
    std::string image(const std::string& name, std::uint8_t first, std::size_t size = 512) {
        // The size must be at least 1, since the first byte is written without a check. The usual
        // 512 bytes hold two sectors of 256. Calling it again with the same name is how tests
        // change a file behind a drive's back.
        std::vector<std::uint8_t> bytes(size, 0);
        bytes[0] = first;
        return folder.write(name, bytes);
    }
    // Keeps the order of the host's table, so comparing with a list checks both which drives are
    // present and how they are sorted.
    std::vector<std::int64_t> driveNumbers() const {
        std::vector<std::int64_t> numbers;
        for (const auto& drive : fixture.host->virtualDrives()) {
            numbers.push_back(drive->driveNumber());
        }
        return numbers;
    }
};

} // namespace

TEST_F(TessarineHostAPI, TopLevelListsMatchesAndRefuses) {
    const std::string listing = ok +
                                "Possible commands:\r\n\r\nclient    config    disk      instance  log       "
                                "midi      net\r\nport      server\r\n";
    EXPECT_EQ(run("ts"), listing);
    EXPECT_EQ(run("ts \t "), listing);
    EXPECT_EQ(run("TS"), listing);
    // The first word is dropped whatever it is.
    EXPECT_EQ(run("xx"), listing);
    EXPECT_EQ(run(""), listing);

    EXPECT_EQ(run("ts c"), "FAIL 010 Ambiguous command, 'c' matches client or config\r");
    EXPECT_EQ(run("ts disk s"), "FAIL 010 Ambiguous command, 's' matches set or show\r");
    EXPECT_EQ(run("ts disk d"), "FAIL 010 Ambiguous command, 'd' matches dos or dump\r");
    EXPECT_EQ(run("ts disk do"), "FAIL 204 Command 'ts disk dos' is not implemented yet.\r");
    EXPECT_EQ(run("ts frob"), "FAIL 010 Unknown command 'frob'\r");
    EXPECT_EQ(run("ts Frob"), "FAIL 010 Unknown command 'Frob'\r");
    EXPECT_EQ(run("ts d"),
              ok + "Possible commands:\r\n\r\ncreate  dos     dump    eject   insert  reload  set     "
                   "show    write\r\n");
    EXPECT_EQ(run("TS DiSk ShOw"), ok + "\r\nCurrent Tessarine disks:\r\n\r\n");
    // Extra blanks and tabs between words make no difference to the reply.
    EXPECT_EQ(run("ts  \t disk\tshow   "), run("ts disk show"));
    EXPECT_EQ(run("ts config"), ok + "Possible commands:\r\n\r\nsave  set   show\r\n");
}

TEST_F(TessarineHostAPI, ConfigSetShowAndRemove) {
    // Without stored items the listing shows values the host works out itself.
    EXPECT_EQ(run("ts config show"),
              ok + "Current protocol handler configuration:\r\n\n"
                   "CMDCols = 80\r\nDetailedOpcodeLogging = false\r\nDeviceType = tavro\r\n"
                   "HostCapabilityByte = 255\r\nMountedDrives = 0\r\nProtectedMode = false\r\n");

    // The value is all the words after the key, joined by one blank, so the two blanks before baz
    // shrink to one.
    EXPECT_EQ(run("ts config set Foo Bar  baz"), ok + "Item 'Foo' set to 'Bar baz'\r\n");
    EXPECT_EQ(run("ts config set CMDCols 40"), ok + "Item 'CMDCols' set to '40'\r\n");
    EXPECT_EQ(run("ts config show Foo"), ok + "Foo = Bar baz\r\n");
    // Upper-case keys sort before lower-case ones; stored items replace built-in ones.
    run("ts config set apple 1");
    // Keys are sorted by byte value, which puts apple after ProtectedMode. CMDCols is listed once,
    // with the stored 40 in place of the built-in 80.
    EXPECT_EQ(run("ts config show"),
              ok + "Current protocol handler configuration:\r\n\n"
                   "CMDCols = 40\r\nDetailedOpcodeLogging = false\r\nDeviceType = tavro\r\n"
                   "Foo = Bar baz\r\nHostCapabilityByte = 255\r\nMountedDrives = 0\r\n"
                   "ProtectedMode = false\r\napple = 1\r\n");
    // The setting is informational: help listings keep 80 columns.
    EXPECT_EQ(run("ts config"), ok + "Possible commands:\r\n\r\nsave  set   show\r\n");

    // A key is found whatever its case, and the reply shows it as it is stored, not as it was
    // typed.
    EXPECT_EQ(run("ts config show cmdcols"), ok + "CMDCols = 40\r\n");
    EXPECT_EQ(run("ts config show foo extra"), ok + "Foo = Bar baz\r\n");
    EXPECT_EQ(run("ts config show missing"), "FAIL 142 Key 'missing' is not set.\r");

    EXPECT_EQ(run("ts config set Foo"), ok + "Item 'Foo' removed from config\r\n");
    // Removing a key that is already gone is a success with the same reply, so the command can be
    // repeated.
    EXPECT_EQ(run("ts config set Foo"), ok + "Item 'Foo' removed from config\r\n");
    EXPECT_EQ(run("ts config show foo"), "FAIL 142 Key 'foo' is not set.\r");
    EXPECT_EQ(run("ts config set"),
              "FAIL 010 Syntax error: ts config set requires an item and value as arguments\r");
    EXPECT_EQ(run("ts config save"), ok + "Configuration saved.\r\n");
}

TEST_F(TessarineHostAPI, SavedConfigItemsComeBackInANewHostOnTheSameDefaults) {
    auto defaults = std::make_shared<common::InMemoryUserDefaults>();
    // Both hosts get the same defaults object, which stands for the storage that outlives a host.
    // Apart from those defaults and the fixture's scheduler, clock and console, the second host
    // starts anew.
    fixture.rebuildHost([&](TessarineHostEnvironment& environment) { environment.userDefaults = defaults; });
    TessarineHost& first = *fixture.host;
    auto runOn = [](TessarineHost& on, const std::string& line) {
        return on.textCommands().processTessarineAPICommand(line);
    };
    runOn(first, "ts config set CMDCols 40");
    // The characters = and % and the byte FF, which is not valid UTF-8, have to survive saving and
    // loading unchanged.
    runOn(first, "ts config set Path a=b%c \xff d");
    runOn(first, "ts config set Dropped yes");
    // Set and removed again before the save, so the second host must not list this key.
    runOn(first, "ts config set Dropped");
    // Items set but not saved stay with the host that has them.
    runOn(first, "ts config save");
    runOn(first, "ts config set Unsaved 1");
    // Despite its name, Unsaved is stored by this second save and shows up in the new host. Later
    // is set after it and does not.
    EXPECT_EQ(runOn(first, "ts config save"), ok + "Configuration saved.\r\n");
    runOn(first, "ts config set Later 2");

    TessarineHostEnvironment environment{fixture.env.scheduler, fixture.env.clock, fixture.env.console};
    environment.userDefaults = defaults;
    // The first host still exists here, so the items must already be in the defaults after the
    // save and can't depend on its destruction.
    TessarineHost second(environment);
    EXPECT_EQ(runOn(second, "ts config show"),
              ok + "Current protocol handler configuration:\r\n\n"
                   "CMDCols = 40\r\nDetailedOpcodeLogging = false\r\nDeviceType = tavro\r\n"
                   "HostCapabilityByte = 255\r\nMountedDrives = 0\r\nPath = a=b%c \xff d\r\n"
                   "ProtectedMode = false\r\nUnsaved = 1\r\n");

    // A host on other defaults knows none of them.
    HostFixture other;
    EXPECT_EQ(runOn(*other.host, "ts config show cmdcols"), ok + "CMDCols = 80\r\n");
}

TEST_F(TessarineHostAPI, ConfigReflectsHostStateUnlessOverridden) {
    host.setDetailedOpcodeLogging(true);
    EXPECT_EQ(run("ts config show detailedopcodelogging"), ok + "DetailedOpcodeLogging = true\r\n");
    run("ts disk create 0");
    run("ts disk create 3");
    // The number is worked out from the drive table: drives 0 and 3 make 2. A stored item of the
    // same name hides it, and removing that item brings the count back.
    EXPECT_EQ(run("ts config show MountedDrives"), ok + "MountedDrives = 2\r\n");
    run("ts config set MountedDrives 9");
    EXPECT_EQ(run("ts config show mounteddrives"), ok + "MountedDrives = 9\r\n");
    run("ts config set MountedDrives");
    EXPECT_EQ(run("ts config show mounteddrives"), ok + "MountedDrives = 2\r\n");
    // The maps are not touched by the engine's resets.
    run("ts config set Kept yes");
    // Resetting the guest's session must not drop config items, even those that were never saved.
    host.resetGuestSessionState();
    EXPECT_EQ(run("ts config show kept"), ok + "Kept = yes\r\n");
}

TEST_F(TessarineHostAPI, CreateInMemoryReplacesAFileDrive) {
    const auto path = image("a.dsk", 0x11);
    ASSERT_EQ(run("ts disk insert 1 " + path), ok + "Disk inserted in drive 1.\r\n");
    EXPECT_EQ(run("ts disk create 1"), ok + "New image created for drive 1.\r\n");
    ASSERT_EQ(driveNumbers(), (std::vector<std::int64_t>{1}));
    // The new drive has lost its link to a.dsk. That is why a later write without a path fails
    // instead of overwriting the old file.
    EXPECT_EQ(host.virtualDrives().front()->imagePath(), "");
    // The drive label is padded to five characters, which leaves three blanks after X1 when there
    // is no path to show.
    EXPECT_EQ(run("ts disk show"), ok + "\r\nCurrent Tessarine disks:\r\n\r\nX1   \r\n");
    EXPECT_EQ(run("ts disk write 1"), "FAIL 202 The file doesn't exist.\r");
    // The file is untouched.
    EXPECT_EQ(fileBytes(path)[0], 0x11);

    EXPECT_EQ(run("ts disk create"), "FAIL 010 Syntax error\r");
    EXPECT_EQ(run("ts disk create 256"), "FAIL 101 Invalid drive number '256'\r");
}

TEST_F(TessarineHostAPI, CreateWithPathMakesFoldersAndRefusesTakenLocations) {
    // Commands below use ~, so HOME has to point at the temporary folder before the first of them
    // runs.
    ScopedHome home(folder.path().string());
    EXPECT_EQ(run("ts disk create 2 ~/disks/new.dsk"), ok + "New disk image created for drive 2.\r\n");
    const auto created = folder.path() / "disks" / "new.dsk";
    ASSERT_TRUE(std::filesystem::is_regular_file(created));
    // The new image starts as an empty file with no sectors written in advance.
    EXPECT_EQ(std::filesystem::file_size(created), 0u);
    ASSERT_EQ(driveNumbers(), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(host.virtualDrives().front()->imagePath(), created.string());
    EXPECT_EQ(run("ts disk show"), ok + "\r\nCurrent Tessarine disks:\r\n\r\nX2   ~/disks/new.dsk\r\n");
    // The first create made this file, so repeating the command is refused rather than emptying
    // it.
    EXPECT_EQ(run("ts disk create 2 ~/disks/new.dsk"), "FAIL 202 File already exists\r");

    // Blanks inside the path, a "*" that becomes "!", and an absolute path.
    EXPECT_EQ(run("ts disk create 3 " + folder.file("my  disk*.dsk")),
              ok + "New disk image created for drive 3.\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "my disk!.dsk"));

    // A dangling link counts as taken and nothing is created through it.
    std::filesystem::create_symlink(folder.file("nowhere.dsk"), folder.file("link.dsk"));
    EXPECT_EQ(run("ts disk create 4 ~/link.dsk"), "FAIL 202 File already exists\r");
    EXPECT_FALSE(std::filesystem::exists(folder.file("nowhere.dsk")));

    // A file where a folder is needed.
    image("plain", 0);
    // plain is a file, so the folder for x.dsk can't be made.
    const auto reply = run("ts disk create 5 ~/plain/x.dsk");
    EXPECT_TRUE(reply.starts_with("FAIL 202 The folder ")) << reply;
    // Drives 4 and 5 were refused and must not be in the table, not even without an image.
    EXPECT_EQ(driveNumbers(), (std::vector<std::int64_t>{2, 3}));
}

TEST_F(TessarineHostAPI, CreateRefusesADriveBeingEdited) {
    ASSERT_EQ(run("ts disk insert 0 " + image("a.dsk", 1)), ok + "Disk inserted in drive 0.\r\n");
    auto drive = host.virtualDrives().front();
    // The lease marks the drive as being edited. It is not finished in this test, so both commands
    // below meet it.
    drive->beginEditorLease();
    EXPECT_EQ(run("ts disk create 0"), "FAIL 216 Finish editing this drive before creating a new image.\r");
    EXPECT_EQ(run("ts disk create 0 " + folder.file("b.dsk")),
              "FAIL 216 Finish editing this drive before creating a new image.\r");
    // The lease has to be checked before the file is made, otherwise a refused command would leave
    // b.dsk behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("b.dsk")));
    // Compares the drive object itself: the refused commands must not have swapped it for another
    // one with the same number.
    EXPECT_EQ(host.virtualDrives().front(), drive);
}

TEST_F(TessarineHostAPI, DumpShowsSixteenRowsOfTheSector) {
    ASSERT_EQ(run("ts disk insert 0 " + fixtureDisk), ok + "Disk inserted in drive 0.\r\n");
    const auto bytes = fileBytes(fixtureDisk);
    // 161280 bytes are 630 sectors of 256, so sector 700 further down lies past the end.
    ASSERT_EQ(bytes.size(), 161280u);
    const std::span<const std::uint8_t> first(bytes.data(), 256);
    const auto dump = run("ts disk dump 0 0");
    EXPECT_EQ(dump, ok + TessarineAPI::hexDump(first, 0));
    EXPECT_TRUE(dump.find("0000F0  ") != std::string::npos);
    // The success head holds one LF, and 256 bytes at 16 a row add sixteen.
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 17); // the head and sixteen rows

    const std::span<const std::uint8_t> third(bytes.data() + 2 * 256, 256);
    // Sector 2 starts at byte 2 * 256 = 512, and that address is printed on its first row.
    EXPECT_EQ(run("ts disk dump X0 +2"), ok + TessarineAPI::hexDump(third, 512));

    // Past the end of the image, and a negative sector: zeros.
    const std::vector<std::uint8_t> zeros(256, 0);
    EXPECT_EQ(run("ts disk dump 0 700"), ok + TessarineAPI::hexDump(zeros, 700 * 256));
    // 700 * 256 = 179200, which is 02BC00 in hex.
    EXPECT_TRUE(run("ts disk dump 0 700").starts_with(ok + "02BC00  00 00"));
    EXPECT_EQ(run("ts disk dump 0 -1"), ok + TessarineAPI::hexDump(zeros, -256));
    // The largest sector whose address fits: 36028797018963967 is 2^55 - 1, and times 256 it gives
    // 2^63 - 256. The refusals test takes the next sector, whose address of 2^63 no longer fits in
    // 64 signed bits.
    EXPECT_EQ(run("ts disk dump 0 36028797018963967"),
              ok + TessarineAPI::hexDump(zeros, 36028797018963967LL * 256));
}

TEST_F(TessarineHostAPI, DumpRefusals) {
    run("ts disk create 0");
    const std::pair<std::string, std::string> cases[] = {
        {"ts disk dump", "FAIL 010 ts disk dump requires a drive # and sector # as arguments\r"},
        {"ts disk dump 0", "FAIL 010 ts disk dump requires a drive # and sector # as arguments\r"},
        {"ts disk dump 0 x", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump 0 0x10", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump zero 0", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump 256 0", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        // Byte addresses that would not fit are refused, never wrapped.
        {"ts disk dump 0 36028797018963968", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump 0 -36028797018963969", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump 0 99999999999999999999", "FAIL 010 Syntax error: non numeric drive # or sector #\r"},
        {"ts disk dump 5 0", "FAIL 102 Drive 5 is not loaded.\r"},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(run(line), reply) << line;
    }
    // Words after the sector number are ignored, and a new drive in memory reads as zeros.
    EXPECT_EQ(run("ts disk dump 0 0 extra"),
              ok + TessarineAPI::hexDump(std::vector<std::uint8_t>(256, 0), 0));
}

TEST_F(TessarineHostAPI, EjectOneOrAll) {
    // Ejecting all drives is a success even when there are none.
    EXPECT_EQ(run("ts disk eject all"), ok + "Ejected all disks.\r\n");
    run("ts disk insert 1 " + image("a.dsk", 1));
    run("ts disk insert 2 " + image("b.dsk", 2));
    run("ts disk set 1 mode ro");

    EXPECT_EQ(run("ts disk eject"), "FAIL 010 Syntax error\r");
    EXPECT_EQ(run("ts disk eject 1 2"), "FAIL 010 Syntax error\r");
    EXPECT_EQ(run("ts disk eject 256"), "FAIL 101 Invalid drive number '256'\r");
    EXPECT_EQ(run("ts disk eject 7"), "FAIL 102 Drive 7 is not loaded.\r");
    EXPECT_EQ(run("ts disk eject X1"), ok + "Disk ejected from drive 1.\r\n");
    EXPECT_EQ(driveNumbers(), (std::vector<std::int64_t>{2}));
    // Parameters outlive the drive.
    run("ts disk insert 1 " + image("c.dsk", 3));
    // The mode was set on the drive ejected above. Drive 1 now has another image and still shows
    // it, so the parameters go with the drive number and not with the disk.
    EXPECT_NE(run("ts disk show 1").find("User params:\r\nmode: ro"), std::string::npos);
    run("ts disk eject 1");

    // Drive 1 is gone, so the front of the table is drive 2.
    auto drive = host.virtualDrives().front();
    auto lease = drive->beginEditorLease();
    EXPECT_EQ(run("ts disk eject 2"), "FAIL 216 Finish editing this drive before ejecting it.\r");
    run("ts disk create 3");
    // One edited drive blocks the whole command. Drive 3 is free, yet it has to stay too, so a
    // refusal never leaves the table half emptied.
    EXPECT_EQ(run("ts disk eject ALL"), "FAIL 216 Finish disk editing before ejecting all drives.\r");
    EXPECT_EQ(driveNumbers(), (std::vector<std::int64_t>{2, 3}));

    // The lease is ended with the token it was given and no new image. From here on drive 2 may be
    // ejected.
    drive->finishEditorLease(lease.token, std::nullopt);
    int notifications = 0;
    auto subscription = host.subscribe(
        [&](TessarineHost::Field field) { notifications += field == TessarineHost::Field::virtualDrives; });
    EXPECT_EQ(run("ts disk eject all"), ok + "Ejected all disks.\r\n");
    EXPECT_TRUE(host.virtualDrives().empty());
    // Two drives leave in a single change, so observers are told once and don't see a table with
    // one of them left.
    EXPECT_EQ(notifications, 1);
}

TEST_F(TessarineHostAPI, InsertTakesThePathAsTyped) {
    EXPECT_EQ(run("ts disk insert 0"), "FAIL 010 Syntax error\r");
    // The first word is taken as the drive number. A lone x has no digits after the prefix, so it
    // is refused before the path matters.
    EXPECT_EQ(run("ts disk insert x 0"), "FAIL 101 Invalid drive number 'x'\r");
    const auto spaced = image("two  words.dsk", 0x22);
    // Runs of blanks arrive as one blank, so this names "two words.dsk", which does not exist.
    const auto reply = run("ts disk insert 0 " + spaced);
    EXPECT_TRUE(reply.starts_with("FAIL 216 ")) << reply;
    EXPECT_TRUE(host.virtualDrives().empty());
    const auto single = image("one word.dsk", 0x33);
    EXPECT_EQ(run("ts disk insert 0 " + single), ok + "Disk inserted in drive 0.\r\n");
    EXPECT_EQ(host.virtualDrives().front()->imagePath(), single);

    // "~" is not expanded by insert.
    ScopedHome home(folder.path().string());
    image("a.dsk", 1);
    // The file exists in the folder HOME points at, so this would succeed if the tilde were
    // expanded. Create does expand it.
    EXPECT_TRUE(run("ts disk insert 1 ~/a.dsk").starts_with("FAIL 216 "));

    // Replacing a drive that is being edited is refused with the drive's error text.
    host.virtualDrives().front()->beginEditorLease();
    EXPECT_EQ(run("ts disk insert 0 " + folder.file("a.dsk")), "FAIL 216 The file couldn't be locked.\r");
    // A folder is not an image.
    EXPECT_TRUE(run("ts disk insert 4 " + folder.path().string()).starts_with("FAIL 216 "));
}

TEST_F(TessarineHostAPI, ReloadReadsTheFileAgain) {
    const auto path = image("a.dsk", 0x01);
    run("ts disk insert 1 " + path);
    // Held across the reloads: the same drive object gets the new image, so the pointer stays good
    // for the checks below.
    auto drive = host.virtualDrives().front();
    const auto identity = drive->mediaIdentity();
    image("a.dsk", 0x02);
    EXPECT_EQ(run("ts disk reload 1"), ok + "Disk in drive #1 reloaded.\r\n");
    EXPECT_EQ(drive->readSector(0, false).bytes[0], 0x02);
    // The identity changes with the image, which shows that the disk was replaced.
    EXPECT_NE(drive->mediaIdentity(), identity);

    image("a.dsk", 0x03);
    EXPECT_EQ(run("ts disk reload ALL"), ok + "All disks reloaded.\r\n");
    EXPECT_EQ(drive->readSector(0, false).bytes[0], 0x03);

    EXPECT_EQ(run("ts disk reload"), "FAIL 010 ts disk reload requires a drive # or 'all' as an argument\r");
    EXPECT_EQ(run("ts disk reload 1 2"),
              "FAIL 010 ts disk reload requires a drive # or 'all' as an argument\r");
    EXPECT_EQ(run("ts disk reload one"), "FAIL 010 Syntax error: non numeric drive #\r");
    EXPECT_EQ(run("ts disk reload 2"), "FAIL 102 Drive 2 is not loaded.\r");

    // A drive made in memory keeps its image: there is no file to read it from.
    run("ts disk create 2");
    auto memory = host.virtualDrives().back();
    std::vector<std::uint8_t> sector(256, 0x5A);
    // Gives the drive in memory a content of its own; a reload that put an empty image in place
    // would lose the 5A.
    ASSERT_EQ(memory->writeSector(0, sector, false), 0);
    EXPECT_EQ(run("ts disk reload 2"), ok + "Disk in drive #2 reloaded.\r\n");
    EXPECT_EQ(memory->readSector(0, false).bytes[0], 0x5A);

    // While edited: one drive is refused, "all" passes and the leased drive keeps its image.
    auto lease = drive->beginEditorLease();
    image("a.dsk", 0x04);
    EXPECT_EQ(run("ts disk reload 1"), "FAIL 216 Finish editing this drive before reloading it.\r");
    // The reply is a success although drive 1 was skipped. The check after the lease ends finds 03
    // and not the 04 now in the file.
    EXPECT_EQ(run("ts disk reload all"), ok + "All disks reloaded.\r\n");
    drive->finishEditorLease(lease.token, std::nullopt);
    EXPECT_EQ(drive->readSector(0, false).bytes[0], 0x03);
}

TEST_F(TessarineHostAPI, ReloadOfAVanishedFileKeepsServingTheGuestsImageAndLogsWhy) {
    const auto path = image("a.dsk", 0x01);
    run("ts disk insert 1 " + path);
    auto drive = host.virtualDrives().front();
    std::vector<std::uint8_t> changed(256, 0x77);
    // This change is in the drive's image and not in the file, so dropping the image on a failed
    // reload would lose the guest's data.
    ASSERT_EQ(drive->writeSector(1, changed, false), 0);
    const auto identity = drive->mediaIdentity();
    std::filesystem::remove(path);

    for (const char* command : {"ts disk reload 1", "ts disk reload all"}) {
        SCOPED_TRACE(command);
        // Cleared on each pass so the log can be compared as a whole, which also proves that the
        // failure is logged once.
        host.setLog("");
        // Both forms answer with success even though the file is gone; the reason is found in the
        // log alone.
        EXPECT_TRUE(run(command).starts_with(ok));
        EXPECT_EQ(host.virtualDrives().front(), drive);
        const auto read = drive->readSector(1, false);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.bytes[0], 0x77);
        // An unchanged identity tells that the guest still has the same disk, not a fresh copy of
        // it.
        EXPECT_EQ(drive->mediaIdentity(), identity);
        EXPECT_EQ(host.log(), "Failed to reload drive 1: " +
                                  FileError(FileError::Code::fileReadNoSuchFile, path).description() + "\n");
    }
}

TEST_F(TessarineHostAPI, SetAndShowDriveParameters) {
    ScopedHome home(folder.path().string());
    const auto path = image("a.dsk", 1);
    run("ts disk insert 1 " + path);
    // A drive, a name and at least one word of value are needed; further words belong to the
    // value.
    EXPECT_EQ(run("ts disk set 1 mode"), "FAIL 010 ts disk set requires 3 arguments.\r");
    EXPECT_EQ(run("ts disk set X 1 2"), "FAIL 101 Invalid drive number 'X'\r");
    EXPECT_EQ(run("ts disk set 2 a b"), "FAIL 102 Drive 2 is not loaded.\r");
    // The heading shows the path shortened with ~, while the path parameter keeps the full one.
    // With no parameters set, the last heading still appears.
    EXPECT_EQ(run("ts disk show 1"),
              ok + "Details for disk in drive #1:\r\n\r\n~/a.dsk\r\n\r\nSystem params:\r\npath: " + path +
                  "\r\nUser params:\r\n");

    EXPECT_EQ(run("ts disk set 1 mode read  only"), ok + "Param 'mode' set for disk 1.\r\n");
    EXPECT_TRUE(run("ts disk show 1").ends_with("User params:\r\nmode: read only\r\n"));
    run("ts disk set 1 Alpha 1");
    run("ts disk set 1 mode rw");
    // Names are sorted by byte value, so Alpha comes before mode, and the new mode has replaced
    // the old one. Two entries share a row because the same kind of column layout as in the help
    // listings is used.
    EXPECT_TRUE(run("ts disk show x1 extra").ends_with("User params:\r\nAlpha: 1  mode: rw\r\n"));

    EXPECT_EQ(run("ts disk show 300"), "FAIL 101 Invalid drive number '300'\r");
    EXPECT_EQ(run("ts disk show 9"), "FAIL 102 Drive 9 is not loaded.\r");
}

TEST_F(TessarineHostAPI, ShowListsDrivesByNumber) {
    ScopedHome home(folder.path().string());
    // The drives are added as 3, 12 and 0, so neither order of insertion nor sorting the numbers
    // as text would give the expected listing.
    run("ts disk insert 3 " + image("c.dsk", 3));
    run("ts disk create 12");
    run("ts disk insert 0 " + fixtureDisk);
    EXPECT_EQ(run("ts disk show"), ok + "\r\nCurrent Tessarine disks:\r\n\r\nX0   " + fixtureDisk +
                                       "\r\nX3   ~/c.dsk\r\nX12  \r\n");
}

TEST_F(TessarineHostAPI, WriteSavesTheWholeImage) {
    const auto path = image("a.dsk", 0x01);
    run("ts disk insert 1 " + path);
    auto drive = host.virtualDrives().front();
    std::vector<std::uint8_t> sector(256, 0x77);
    // Sector 1 covers bytes 256 to 511, so the change is looked for at byte 256 of the file.
    ASSERT_EQ(drive->writeSector(1, sector, false), 0);

    EXPECT_EQ(run("ts disk write 1"), ok + "Wrote disk #1 to source image.\r\n");
    EXPECT_EQ(fileBytes(path)[256], 0x77);
    // The file the drive wrote itself is no replacement of the one it had read.
    EXPECT_EQ(drive->imageProblem(), "");
    const auto copy = folder.file("copy.dsk");
    EXPECT_EQ(run("ts disk write 1 " + copy), ok + "Wrote disk #1 to '" + copy + "'\r\n");
    // Writing to another path also moves the drive to it: later writes without a path go to the
    // copy, not to a.dsk.
    EXPECT_EQ(drive->imagePath(), copy);
    EXPECT_EQ(fileBytes(copy).size(), 512u);
    EXPECT_EQ(drive->imageProblem(), "");

    EXPECT_EQ(run("ts disk write"), "FAIL 010 Syntax error\r");
    EXPECT_EQ(run("ts disk write one"), "FAIL 101 Invalid drive number.\r");
    EXPECT_EQ(run("ts disk write 4"), "FAIL 102 Drive 4 is not loaded.\r");
    const auto reply = run("ts disk write 1 " + folder.file("missing/x.dsk"));
    EXPECT_TRUE(reply.starts_with("FAIL 202 ")) << reply;
    // The folder is missing, so nothing was saved, and the drive must keep the path that still
    // works.
    EXPECT_EQ(drive->imagePath(), copy);

    drive->beginEditorLease();
    // While the drive is edited, the save fails with the same text that an insert into an edited
    // drive gives.
    EXPECT_EQ(run("ts disk write 1"), "FAIL 202 The file couldn't be locked.\r");
}

TEST_F(TessarineHostAPI, WriteAnswersOnceSavedAndKeepsTheGuestsWritesMadeMeanwhile) {
    // Holds saves back until finishSaves is called, which opens a gap for the guest's writes
    // between the start of a save and its end.
    auto loader = std::make_shared<HeldImageLoader>();
    fixture.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
    TessarineHost& held = *fixture.host;
    std::vector<DiscardedDiskChanges> kept;
    // Collects the changes handed over when a drive leaves with content that is not in its file.
    held.setDiscardedChangesKeeper([&](DiscardedDiskChanges changes) { kept.push_back(std::move(changes)); });
    // Two fill values tell the writes apart: 77 in sector 0 goes in before the save starts, 88 in
    // sector 1 while it is running.
    const std::vector<std::uint8_t> before(256, 0x77);
    const std::vector<std::uint8_t> during(256, 0x88);
    struct Case {
        const char* name;
        std::string target; // "" for the drive's own file
        bool ejectedMeanwhile;
        std::string answerStart;
    };
    const std::vector<Case> cases = {
        {"saved", "", false, ok + "Wrote disk #1 to source image."},
        {"not written", folder.file("missing/x.dsk"), false, "FAIL 202 "},
        {"ejected meanwhile", "", true, ok + "Wrote disk #1 to source image."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied on each pass, since the eject that ends the pass before may have handed over
        // changes as well.
        kept.clear();
        const auto path = image("a.dsk", 0x01);
        held.insertVirtualDisk(1, path);
        const auto drive = held.firstDrive(1);
        ASSERT_EQ(drive->writeSector(0, before, false), 0);
        std::optional<std::string> answer;
        // This form reports through a callback, so the test can see the time before the answer.
        // processTessarineAPICommand, used by run, returns the text directly.
        held.textCommands().runTessarineAPICommand(c.target.empty() ? "ts disk write 1"
                                                                    : "ts disk write 1 " + c.target,
                                                   [&](std::string text) { answer = std::move(text); });
        ASSERT_TRUE(loader->holdsSaves());
        // Nothing may be reported yet, because the save can still fail, as it does in the second
        // case.
        EXPECT_FALSE(answer);
        // The guest writes and reads back while the image is written; a second save waits its turn.
        ASSERT_EQ(drive->writeSector(1, during, false), 0);
        EXPECT_EQ(drive->readSector(1, false).bytes[0], 0x88);
        // The save that is under way keeps the image locked, so the second command gets its
        // refusal at once; its image is not saved later.
        EXPECT_EQ(run("ts disk write 1"), "FAIL 202 The file couldn't be locked.\r");
        if (c.ejectedMeanwhile) {
            run("ts disk eject 1");
            // While the save is open it is not yet known which changes the file will have, so the
            // ejected drive's changes can't be handed over yet.
            EXPECT_TRUE(kept.empty());
        }
        loader->finishSaves();
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->starts_with(c.answerStart)) << *answer;
        // The guest's image has both writes; the file has what was there when the save began.
        if (!c.ejectedMeanwhile) {
            EXPECT_EQ(drive->readSector(0, false).bytes[0], 0x77);
            EXPECT_EQ(drive->readSector(1, false).bytes[0], 0x88);
            EXPECT_EQ(drive->imagePath(), path);
        }
        const auto onDisk = fileBytes(path);
        // Without a target the drive's own file is written. The other target lies in a missing
        // folder, so a.dsk keeps its first byte of 01.
        const bool written = c.target.empty();
        EXPECT_EQ(onDisk[0], written ? 0x77 : 0x01);
        // The 88 came after the save had begun. The file gets the image as it was at that moment,
        // not a mix of the two.
        EXPECT_EQ(onDisk[256], 0x00);
        // The write made meanwhile is a change to the new baseline, kept when the drive left.
        if (c.ejectedMeanwhile) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(kept[0].image[256], 0x88);
            // The kept image is complete: it has the saved 77 as well as the 88 that missed the
            // save.
            EXPECT_EQ(kept[0].image[0], 0x77);
        } else {
            // Saved or not, the baseline is what the file holds.
            EXPECT_TRUE(drive->matchesBaseline(onDisk));
            // After the save the 88 still differs from the file, so the drive must go on reporting
            // itself as changed. Otherwise this write would be lost without notice on eject.
            const auto snapshot = drive->recoverySnapshotIfChanged();
            ASSERT_TRUE(snapshot);
            EXPECT_EQ((*snapshot)[256], 0x88);
        }
        // Clears the drive table for the next pass, which inserts drive 1 again.
        run("ts disk eject 1");
    }
}

TEST_F(TessarineHostAPI, DiskCommandsAnswerOnceTheImageIsInPlaceAndTheGuestIsServedMeanwhile) {
    auto loader = std::make_shared<HeldImageLoader>();
    fixture.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
    TessarineHost& held = *fixture.host;
    // Drive 0 stands in for other guest work: it is read while the command for drive 1 is waiting.
    held.insertVirtualDisk(0, image("served.dsk", 0x11));
    const std::string path = image("a.dsk", 0x01);
    struct Case {
        std::string line;
        std::uint8_t before; // drive 1's first byte while the file is read (0: no drive)
        std::uint8_t onDisk; // the file's first byte when it is read
        std::string answer;
        std::vector<std::uint8_t> released; // the replaced images handed back to the loader, sorted
    };
    // The cases build on one another and can't be reordered: the insert leaves 01 in drive 1, the
    // first reload finds it and brings 02, and the last one finds 02. Reloading all also replaces
    // the image of drive 0, hence the additional 11.
    const std::vector<Case> cases = {
        {"ts disk insert 1 " + path, 0, 0x01, ok + "Disk inserted in drive 1.\r\n", {}},
        {"ts disk reload 1", 0x01, 0x02, ok + "Disk in drive #1 reloaded.\r\n", {0x01}},
        {"ts disk reload all", 0x02, 0x03, ok + "All disks reloaded.\r\n", {0x02, 0x11}},
    };
    // Asks the host for the drive on each call, as the drive doesn't exist before the first case
    // ends. 0 stands for no drive, so the test files must not start with 0.
    const auto firstByteOfDrive1 = [&held]() -> std::uint8_t {
        auto drive = held.firstDrive(1);
        return drive ? drive->readSector(0, false).bytes[0] : 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        image("a.dsk", c.onDisk);
        std::optional<std::string> answer;
        std::uint8_t servedWhenAnswered = 0;
        held.textCommands().runTessarineAPICommand(c.line, [&](std::string text) {
            answer = std::move(text);
            // Read inside the callback: a client that acts on the answer right away must already
            // find the new image.
            servedWhenAnswered = firstByteOfDrive1();
        });
        ASSERT_TRUE(loader->holdsReads());
        EXPECT_FALSE(answer);
        // The guest reads drive 0 while the file is read, and is answered.
        fixture.delegate.replies.clear();
        // A read request for drive 0, sector 0. The three replies are complete before the held
        // file read ends, and the third one starts with the sector's data.
        fixture.send({TessarineHost::OPREAD, 0, 0, 0, 0});
        ASSERT_EQ(fixture.delegate.replies.size(), 3u);
        EXPECT_EQ(fixture.delegate.replies[2].at(0), 0x11);
        // Until the file has been read, drive 1 goes on with its old image, or stays absent in the
        // insert case.
        EXPECT_EQ(firstByteOfDrive1(), c.before);

        // Emptied just before the read is finished, so that what is found afterwards comes from
        // this swap.
        loader->released.clear();
        loader->finishReads();
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, c.answer);
        EXPECT_EQ(servedWhenAnswered, c.onDisk);
        // A reload hands the image it replaced to the loader to free, never frees it in place.
        std::sort(loader->released.begin(), loader->released.end());
        EXPECT_EQ(loader->released, c.released);
    }
}

TEST_F(TessarineHostAPI, AReloadWhoseDriveLeftTheTableWhileItsFileWasReadChangesNothing) {
    auto loader = std::make_shared<HeldImageLoader>();
    fixture.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
    TessarineHost& held = *fixture.host;
    const std::string path = image("a.dsk", 0x01);
    const std::string other = image("b.dsk", 0x02);
    struct Case {
        const char* name;
        // Runs after the reload has started and before its file read is finished.
        std::function<void()> between;
        std::uint8_t served; // drive 1's first byte afterwards (0: no drive)
    };
    // Three ways for a drive to leave the table: ejected with nothing in its place, replaced from
    // a file, or replaced by a ready drive object. The last two leave another drive under the same
    // number, so finding a drive 1 doesn't prove that it is the one being reloaded.
    const std::vector<Case> cases = {
        {"guest eject", [&] { held.textCommands().processTessarineAPICommand("ts disk eject 1"); }, 0},
        {"guest insert", [&] { held.insertVirtualDisk(1, other); }, 0x02},
        {"companion insert",
         [&] {
             // Built from bytes in memory starting with 03, though it names b.dsk, which starts
             // with 02. The first byte therefore tells which of the two inserts took place.
             held.insertVirtualDrives({std::make_shared<VirtualDrive>(
                 1, other, VirtualDrive::LoadedImage::of(VirtualDrive::Bytes(256, 0x03)))});
         },
         0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        held.setLog({});
        image("a.dsk", 0x01);
        held.insertVirtualDisk(1, path);
        // This pointer keeps the drive alive after it leaves the table, so the test can still look
        // at it at the end.
        const auto started = held.firstDrive(1);
        const auto identity = started->mediaIdentity();
        // 09 is what the reload would bring in. No drive may show it afterwards, neither the old
        // one nor its replacement.
        image("a.dsk", 0x09);
        std::optional<std::string> answer;
        held.textCommands().runTessarineAPICommand("ts disk reload 1",
                                                   [&](std::string text) { answer = text; });
        c.between();
        loader->finishReads();
        // The command must still be answered although its drive is gone, or the client would wait
        // for ever.
        EXPECT_TRUE(answer);
        const auto now = held.firstDrive(1);
        // The replacement must keep its own content; a reload that went by the drive number alone
        // would put 09 into it.
        EXPECT_EQ(now ? now->readSector(0, false).bytes[0] : 0, c.served);
        EXPECT_EQ(started->mediaIdentity(), identity);
        EXPECT_EQ(started->readSector(0, false).bytes[0], 0x01);
        // The reason goes to the log, which was cleared at the start of the pass, so the entry
        // belongs to this case.
        EXPECT_NE(held.log().find("Failed to reload drive 1: " + std::string(TessarineHost::driveGoneReason)),
                  std::string::npos);
    }
}
