// Reading and replacing the editor's private files, and the library paths that address them.
#include "Bridge/BackendFrame.h"
#include "Bridge/PrivateFiles.h"
#include "common/RedoJournal.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace yarrow;

namespace {

const QString kRange = QStringLiteral("Choose a regular disk image between 256 bytes and 512 MiB.");
const QString kLocal = QStringLiteral("Choose a local private working image with no comma in its path.");
const QString kOpen = QStringLiteral("The working disk image could not be opened.");
const QString kRestore = QStringLiteral("A working-image operation failed and its private copy could not be "
                                        "restored. Close the editor and reopen "
                                        "the original image.");

// Gives each test a new folder of its own, so a test can count the files in it to find leftovers.
// The helpers write and read files without the code under test, which keeps the expected contents
// independent of it.
class PrivateFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // An empty TMPDIR is treated like an unset one; otherwise the folder would be made
        // directly under the root.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/bridge-test-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // afterwards pattern holds the real folder name.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    // remove_all deletes a symbolic link itself and not its target, so links made by the tests are
    // no danger to files elsewhere.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string file(const std::string& name) const { return folder + "/" + name; }
    static QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = file(name);
        // The stream is a temporary that is flushed and closed at the end of the statement, so the
        // file is complete when its path is returned. An existing file is emptied first.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
    std::string sparse(const std::string& name, off_t size) const {
        const std::string path = file(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        // ftruncate sets the size without writing data, so on file systems with sparse files even
        // 512 MiB takes almost no disk space.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    static std::vector<uint8_t> contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // What load (or mapPrivately, which refuses the same files) gives: the bytes' size, or the refusal.
    static QString loading(const QUrl& from, bool mapped = false) {
        YarrowDiskImageEditorError error;
        // Just the size leaves the lambda, so the bytes or the mapping are released before the
        // comparison.
        auto size = perform(&error, [&] { return mapped ? mapPrivately(from).size() : load(from).size(); });
        return size ? QString::number(*size) : error.localizedDescription;
    }

    std::string folder;
};

// The values repeat every 256 bytes, so all whole sectors are alike. A test that must tell sectors
// apart has to change some bytes itself, as the rewrite and journal tests do.
std::vector<uint8_t> numbered(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 13);
    return bytes;
}

} // namespace

TEST_F(PrivateFiles, LoadReadsRegularFilesFrom256BytesOn) {
    const auto bytes = numbered(161280);
    YarrowDiskImageEditorError error;
    auto loaded = perform(&error, [&] { return load(url(write("disk.dsk", bytes))); });
    ASSERT_TRUE(loaded) << error.localizedDescription.toStdString();
    EXPECT_EQ(*loaded, bytes);
    // Both ways of reading must keep the same limits: 256 bytes is still accepted and 255 is not.
    for (const bool mapped : {false, true}) {
        EXPECT_EQ(loading(url(write("small.dsk", numbered(256))), mapped), QStringLiteral("256"));
        EXPECT_EQ(loading(url(write("tiny.dsk", numbered(255))), mapped), kRange);
        EXPECT_EQ(loading(url(write("empty.dsk", {})), mapped), kRange);
    }
}

TEST_F(PrivateFiles, LoadRefusesFilesOver512MiB) {
    // 536870912 is 512 * 1024 * 1024, and one byte more is already refused.
    for (const bool mapped : {false, true})
        EXPECT_EQ(loading(url(sparse("huge.dsk", 536870912 + 1)), mapped), kRange);
}

TEST_F(PrivateFiles, LoadAcceptsExactly512MiB) {
    for (const bool mapped : {false, true})
        EXPECT_EQ(loading(url(sparse("limit.dsk", 536870912)), mapped), QStringLiteral("536870912"));
}

// Writes to a private mapping stay in the process; a copy, and bytes held in memory, no longer
// follow the file.
TEST_F(PrivateFiles, AMappedFileIsACopyOnWriteViewOfIt) {
    // The file spans three blocks of 4096 bytes, and the byte changed below, 5000, lies in the
    // second.
    const std::string path = write("volume.dsk", numbered(3 * 4096));
    auto mapped = perform(nullptr, [&] { return mapPrivately(url(path)); });
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(mapped->mapped());
    EXPECT_TRUE(std::equal(mapped->begin(), mapped->end(), numbered(3 * 4096).begin()));
    // write gives a writable view of one byte at offset 5000. Flipping all its bits guarantees a
    // change, so the file comparison below would notice if it reached the disk.
    mapped->write(5000, 1)[0] ^= 0xFF;
    EXPECT_EQ(contents(path), numbered(3 * 4096));

    // A copy takes the bytes as the mapping shows them, private change included, into memory of
    // its own. It has to be compared before the move below, which leaves the source empty.
    const VolumeBytes copy = *mapped;
    EXPECT_FALSE(copy.mapped());
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), mapped->begin(), mapped->end()));
    // Moving hands over the mapping itself, so the result is still mapped and still depends on the
    // file.
    VolumeBytes taken = std::move(*mapped);
    EXPECT_TRUE(mapped->empty());
    EXPECT_TRUE(taken.mapped());

    // Held in memory, the bytes keep what they showed when the file is then written in place.
    taken.holdInMemory();
    EXPECT_FALSE(taken.mapped());
    // Opening for both input and output does not truncate, so this changes the same file in place.
    // The temporary stream closes at the end of the statement, before the checks read the bytes.
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary).seekp(100).put(char(0x77));
    // The byte stays 100 * 13 mod 256 = 20, not the 0x77 now in the file.
    EXPECT_EQ(taken[100], numbered(3 * 4096)[100]);
    // The earlier private change is kept as well: 5000 * 13 mod 256 is 232, which flipped is 23.
    EXPECT_EQ(taken[5000], uint8_t(numbered(3 * 4096)[5000] ^ 0xFF));
}

TEST_F(PrivateFiles, LoadRefusesWhatIsNotAPlainLocalFile) {
    for (const bool mapped : {false, true}) {
        // The folder is removed and made anew in each pass, because symlink and mkfifo fail on a
        // name that already exists.
        SCOPED_TRACE(mapped ? "mapped" : "read");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        const std::string target = write("disk.dsk", numbered(512));
        // A comma would split the library's image path name.
        EXPECT_EQ(loading(url(write("with,comma.dsk", numbered(512))), mapped), kLocal);
        EXPECT_EQ(loading(QUrl(QStringLiteral("https://example.com/disk.dsk")), mapped), kLocal);
        EXPECT_EQ(loading(QUrl(), mapped), kLocal);
        // %00 decodes to a zero byte, where a C path ends. Passed on to the system, it would name
        // /tmp/disk instead of the file the URL shows.
        EXPECT_EQ(loading(QUrl(QStringLiteral("file:///tmp/disk%00.dsk")), mapped), kLocal);
        // A symbolic link as the last component is not followed.
        ASSERT_EQ(::symlink(target.c_str(), file("link.dsk").c_str()), 0);
        // The target is a valid image of 512 bytes, so the link alone causes the refusal, with the
        // same sentence as a missing file.
        EXPECT_EQ(loading(url(file("link.dsk")), mapped), kOpen);
        EXPECT_EQ(loading(url(file("missing.dsk")), mapped), kOpen);
        // A directory, a FIFO (without blocking) and a device are not regular files.
        std::filesystem::create_directory(file("folder.dsk"));
        EXPECT_EQ(loading(url(file("folder.dsk")), mapped), kRange);
        ASSERT_EQ(::mkfifo(file("pipe.dsk").c_str(), 0600), 0);
        EXPECT_EQ(loading(url(file("pipe.dsk")), mapped), kRange);
        // A device has no end to read to, so it must be refused by its type and not by reading
        // until the limit is passed.
        EXPECT_EQ(loading(url("/dev/zero"), mapped), kRange);
    }
}

TEST_F(PrivateFiles, RestoreReplacesTheFileWhole) {
    const std::string path = write("volume.dsk", numbered(1000));
    // 0640 differs from the 0600 that a new file gets below, so the mode check proves that the old
    // file's permissions were carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const auto replacement = std::vector<uint8_t>(161280, 0xE5);
    ASSERT_TRUE(perform(nullptr, [&] { restore(url(path), replacement); }));
    EXPECT_EQ(contents(path), replacement);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A new file is private to its owner.
    const std::string fresh = file("fresh.dsk");
    ASSERT_TRUE(perform(nullptr, [&] { restore(url(fresh), numbered(300)); }));
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(fresh), numbered(300));
}

TEST_F(PrivateFiles, RestoreNeverWritesThroughALink) {
    const std::string outside = write("outside.dsk", numbered(400));
    ASSERT_EQ(::symlink(outside.c_str(), file("link.dsk").c_str()), 0);
    ASSERT_TRUE(perform(nullptr, [&] { restore(url(file("link.dsk")), numbered(256)); }));
    EXPECT_EQ(contents(outside), numbered(400));
    struct stat status {};
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(::lstat(file("link.dsk").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(contents(file("link.dsk")), numbered(256));
}

TEST_F(PrivateFiles, FailedRestoreLeavesTheOldFile) {
    YarrowDiskImageEditorError error;
    // The parent folder does not exist, so there is nowhere to put a new file.
    EXPECT_FALSE(perform(&error, [&] { restore(url(file("no/such/folder.dsk")), numbered(256)); }));
    EXPECT_EQ(error.localizedDescription, kRestore);
    // A directory in the way is not replaced.
    std::filesystem::create_directory(file("taken.dsk"));
    EXPECT_FALSE(perform(&error, [&] { restore(url(file("taken.dsk")), numbered(256)); }));
    EXPECT_EQ(error.localizedDescription, kRestore);
    EXPECT_TRUE(std::filesystem::is_directory(file("taken.dsk")));
    // The directory is the one entry left, so the failed attempt has also removed anything it made
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    EXPECT_FALSE(
        perform(&error, [&] { restore(QUrl(QStringLiteral("https://example.com/x")), numbered(256)); }));
    // A URL that is not local gets the restore sentence here, whereas load reports kLocal for it.
    EXPECT_EQ(error.localizedDescription, kRestore);
}

TEST_F(PrivateFiles, RewriteChangesOnlyTheSectorsThatDifferAndKeepsTheFile) {
    const std::string path = write("volume.dsk", numbered(161280));
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::vector<uint8_t> edited = numbered(161280);
    // 300 / 256 is sector 1 and 160000 / 256 is sector 625. The pattern holds 0 at byte 160000, so
    // both edits are real changes, in 2 of the file's 630 sectors.
    edited[300] ^= 0xff;   // sector 1
    edited[160000] = 0x42; // sector 625
    ASSERT_TRUE(perform(nullptr, [&] { rewrite(url(path), edited); }));
    EXPECT_EQ(contents(path), edited);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The same inode number means that anything holding the file open still sees the edited file.
    EXPECT_EQ(after.st_ino, before.st_ino); // written in place, not replaced
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A file most of which changed is replaced whole.
    const std::vector<uint8_t> most(161280, 0x6d);
    // The earlier pattern has all 256 values in each sector, so a file filled with one value
    // differs from it in every sector.
    ASSERT_TRUE(perform(nullptr, [&] { rewrite(url(path), most); }));
    EXPECT_EQ(contents(path), most);
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // Another inode number shows that a different file now has this path.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // Another size, or a link at the path, is replaced whole, never written through.
    ASSERT_TRUE(perform(nullptr, [&] { rewrite(url(path), numbered(512)); }));
    EXPECT_EQ(contents(path), numbered(512));
    const std::string outside = write("outside.dsk", numbered(512));
    ASSERT_EQ(::symlink(outside.c_str(), file("link.dsk").c_str()), 0);
    ASSERT_TRUE(perform(nullptr, [&] { rewrite(url(file("link.dsk")), numbered(256)); }));
    EXPECT_EQ(contents(outside), numbered(512));
    EXPECT_EQ(contents(file("link.dsk")), numbered(256));
}

// An edit a crash stopped after its journal was written is completed when the file is read again,
// by a whole read as by a read of some sectors.
TEST_F(PrivateFiles, ReadingAFileCompletesAnInterruptedRewrite) {
    // The file has 16 sectors. The edits fill sector 2 (bytes 512 to 767) and the last one, sector
    // 15 (from byte 3840).
    std::vector<uint8_t> edited = numbered(4096);
    std::fill_n(edited.begin() + 512, 256, 0xaa);
    std::fill_n(edited.begin() + 3840, 256, 0xbb);
    for (const bool whole : {true, false}) {
        // Written afresh in each pass, because the pass before has completed the edit in the file.
        const std::string path = write("volume.dsk", numbered(4096));
        struct Crash {};
        EXPECT_THROW(common::patchFileDurably(path,
                                              {{512, std::span(edited).subspan(512, 256)},
                                               {3840, std::span(edited).subspan(3840, 256)}},
                                              [](common::JournalStep step) {
                                                  // Throwing after the first of the two patches leaves
                                                  // the file half edited and the journal in place, as
                                                  // a crash would. The local type makes sure that
                                                  // EXPECT_THROW sees this exception and no other.
                                                  if (step == common::JournalStep::firstPatchApplied)
                                                      throw Crash{};
                                              }),
                     Crash);
        YarrowDiskImageEditorError error;
        const auto read = perform(&error, [&] {
            return whole ? load(url(path)) : loadSectors(url(path), {15, 2}, 512);
        });
        ASSERT_TRUE(read) << error.localizedDescription.toStdString();
        std::vector<uint8_t> expected = edited;
        if (!whole) {
            // The sectors come back in the order asked for, 15 before 2, so the 0xbb bytes are
            // expected first and the 0xaa bytes after them.
            expected.assign(edited.begin() + 3840, edited.end());
            expected.insert(expected.end(), 256, 0xaa);
        }
        EXPECT_EQ(*read, expected);
        // Reading has repaired the file on disk and not just the returned bytes, and the journal
        // is then removed so that it cannot be applied again.
        EXPECT_EQ(contents(path), edited);
        EXPECT_FALSE(std::filesystem::exists(common::journalPathOf(path)));
    }
}

// A journal left by a crash never applies over contents that replaced the file whole.
TEST_F(PrivateFiles, ReplacingAFileWholeLeavesNoOlderJournalBehind) {
    const std::string path = write("volume.dsk", numbered(4096));
    const std::vector<uint8_t> patch(256, 0xaa);
    struct Crash {};
    EXPECT_THROW(common::patchFileDurably(path, {{512, patch}},
                                          [](common::JournalStep step) {
                                              // Stops as soon as the journal is written, so a
                                              // complete journal for the old contents is waiting
                                              // beside the file.
                                              if (step == common::JournalStep::journalWritten)
                                                  throw Crash{};
                                          }),
                 Crash);
    // The size is the same as before, so the old journal's patch at byte 512 would still fit
    // inside the new contents.
    const std::vector<uint8_t> replacement(4096, 0x5c);
    ASSERT_TRUE(perform(nullptr, [&] { restore(url(path), replacement); }));
    EXPECT_FALSE(std::filesystem::exists(common::journalPathOf(path)));
    YarrowDiskImageEditorError error;
    // Had the journal survived, this load would have applied it and bytes 512 to 767 would read
    // 0xaa instead of 0x5c. A failed load gives an empty result, which is also unequal.
    EXPECT_EQ(perform(&error, [&] { return load(url(path)); }), replacement);
}

TEST_F(PrivateFiles, ToolPathIsTheFileCommaAndThePathInside) {
    const std::string path = file("volume.dsk");
    auto name = perform(nullptr, [&] { return toolPath(url(path), "CMDS/shell"); });
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, path + ",CMDS/shell");
    // The inner part is joined as it is given: @ passes here although the name rules refuse it, so
    // paths typed by a user have to go through imagePath first.
    EXPECT_EQ(*perform(nullptr, [&] { return toolPath(url(path), "@"); }), path + ",@");
    // The image part is always exactly this file: a comma in its path is refused.
    YarrowDiskImageEditorError error;
    // Split at its first comma, this path would name the image "a" in the folder and the rest as
    // the path inside it.
    EXPECT_FALSE(perform(&error, [&] { return toolPath(url(file("a,/etc/passwd")), "x"); }));
    EXPECT_EQ(error.localizedDescription, kLocal);
}
