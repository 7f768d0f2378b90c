/*
 * Checks the file helpers against real files in a temporary folder: random identifiers, the error
 * type and its texts, whole-file reading under a size cap, and writing that replaces a file in one
 * step. Reader and writer report failure by throwing FileError, so the tests compare its code or
 * path. After a write, the folder's entries are counted to show that no temporary file stays
 * behind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/RegularFileReader.h"
#include "TemporaryFolder.h"
#include "common/Uuid.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Position 14 holds the version digit and position 19 the variant, whose top two bits are fixed,
// which leaves only 8, 9, A or B there. A default value is all zeros and so never equals a random
// one.
TEST(Uuid, RandomValuesAreDistinctVersionFourUpperCaseText) {
    std::set<common::Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        seen.insert(common::Uuid::random());
    }
    EXPECT_EQ(seen.size(), 1000u);
    common::Uuid value = common::Uuid::random();
    EXPECT_NE(value, common::Uuid());
    std::string text = value.toString();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(common::Uuid().toString(), "00000000-0000-0000-0000-000000000000");
}

TEST(FileError, RefusalsHaveFixedAsciiTexts) {
    struct Case {
        FileError::Code code;
        const char* text;
    };
    const Case cases[] = {
        {FileError::Code::fileLocking, "The file couldn't be locked."},
        {FileError::Code::fileReadCorruptFile,
         "The file couldn't be opened because it isn't in the correct format."},
        {FileError::Code::fileNoSuchFile, "The file doesn't exist."},
        {FileError::Code::fileReadInvalidFileName,
         "The file couldn't be opened because the file name is invalid."},
    };
    for (const auto& c : cases) {
        FileError error(c.code);
        EXPECT_EQ(error.description(), c.text);
        EXPECT_STREQ(error.what(), c.text);
        EXPECT_EQ(error.code(), c.code);
        // The cast matters where char is signed: a byte such as 0xC3 would be negative and pass
        // the comparison.
        for (char ch : error.description()) {
            EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
        }
    }
}

// Texts name only the last part of the path, and a trailing slash does not leave that name empty
// ("/x/dir/" gives "dir"). Some errno values have their own wording, while EISDIR shows the
// system's text in parentheses.
TEST(FileError, FileErrorsNameTheFile) {
    EXPECT_EQ(FileError::reading("/x/games.dsk", ENOENT).description(),
              "The file \"games.dsk\" couldn't be opened because there is no such file.");
    EXPECT_EQ(FileError::reading("/x/games.dsk", ENOENT).code(), FileError::Code::fileReadNoSuchFile);
    EXPECT_EQ(FileError::writing("/x/games.dsk", ENOSPC).code(), FileError::Code::fileWriteOutOfSpace);
    EXPECT_EQ(FileError::writing("/x/Recovery", EROFS).description(),
              "The file \"Recovery\" couldn't be saved (the disk is read-only).");
    EXPECT_EQ(FileError::reading("/x/dir/", EISDIR).description(),
              "The file \"dir\" couldn't be opened (Is a directory).");
}

TEST(RegularFileReader, ReadsRegularFilesWhole) {
    TemporaryFolder folder;
    // More than 64 KiB, so a reader that stopped after one block of that size would return too
    // little.
    Bytes bytes(70000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    EXPECT_EQ(RegularFileReader::readAll(folder.write("a.dsk", bytes), 1 << 20), bytes);
    EXPECT_TRUE(RegularFileReader::readAll(folder.write("empty.dsk", Bytes{}), 1 << 20).empty());
    // Exactly at the cap is allowed.
    EXPECT_EQ(RegularFileReader::readAll(folder.file("a.dsk"), bytes.size()).size(), bytes.size());
}

TEST(RegularFileReader, RefusesWhatIsNotAReadableRegularFileWithinTheCap) {
    TemporaryFolder folder;
    // One byte over the cap of 100 used below.
    folder.write("big.dsk", Bytes(101));
    // Nothing ever opens this pipe for writing, so a reader that opened it in the ordinary
    // blocking way would hang here instead of failing.
    ASSERT_EQ(::mkfifo(folder.file("pipe").c_str(), 0600), 0);
    fs::create_symlink(folder.file("pipe"), folder.file("link-to-pipe"));
    struct Case {
        std::string path;
        FileError::Code code;
    };
    // Links are followed before the kind of file is judged, so a link to a pipe is refused like
    // the pipe itself. /dev/zero never ends, and an empty path counts as a missing file.
    const Case cases[] = {
        {folder.file("missing.dsk"), FileError::Code::fileReadNoSuchFile},
        {"", FileError::Code::fileReadNoSuchFile},
        {folder.path().string(), FileError::Code::fileReadUnknown},
        {"/dev/zero", FileError::Code::fileReadUnknown},
        {folder.file("pipe"), FileError::Code::fileReadUnknown},
        {folder.file("link-to-pipe"), FileError::Code::fileReadUnknown},
        {folder.file("big.dsk"), FileError::Code::fileReadTooLarge},
    };
    for (const auto& c : cases) {
        try {
            RegularFileReader::readAll(c.path, 100);
            // Reached only when nothing was thrown; it marks the test failed but lets the
            // remaining cases run.
            ADD_FAILURE() << "read " << c.path;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), c.code) << c.path << ": " << error.description();
        }
    }
}

TEST(AtomicFileWriter, CreatesAndReplacesKeepingTheMode) {
    TemporaryFolder folder;
    std::string target = folder.file("disk.dsk");
    AtomicFileWriter::write(target, Bytes{1, 2, 3});
    EXPECT_EQ(TemporaryFolder::read(target), (Bytes{1, 2, 3}));

    // The replacement must take over the mode of the file it replaces, so the test sets one
    // explicitly rather than rely on the default for new files. The mask 07777 below drops the
    // file type bits from st_mode.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    AtomicFileWriter::write(target, Bytes{4, 5});
    EXPECT_EQ(TemporaryFolder::read(target), (Bytes{4, 5}));
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Nothing is left behind but the file itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// The write must land on the link's target: renaming a new file onto the link's own path would
// replace the link and leave real.dsk with its old byte.
TEST(AtomicFileWriter, ReplacesTheFileBehindASymbolicLink) {
    TemporaryFolder folder;
    std::string real = folder.write("real.dsk", Bytes{9});
    fs::create_symlink(real, folder.file("link.dsk"));
    AtomicFileWriter::write(folder.file("link.dsk"), Bytes{7, 7});
    EXPECT_TRUE(fs::is_symlink(folder.file("link.dsk")));
    EXPECT_EQ(TemporaryFolder::read(real), (Bytes{7, 7}));
}

// Three ways to fail: a parent folder that does not exist, a target that is itself a folder, and
// an empty path.
TEST(AtomicFileWriter, FailureLeavesTheOldFileAndNoTemporary) {
    TemporaryFolder folder;
    EXPECT_THROW(AtomicFileWriter::write(folder.file("no/such/folder.dsk"), Bytes{1}), FileError);
    fs::create_directory(folder.file("sub"));
    folder.write("sub/inner", Bytes{1});
    try {
        AtomicFileWriter::write(folder.file("sub"), Bytes{1});
        ADD_FAILURE() << "wrote over a folder";
    } catch (const FileError& error) {
        // The error carries the path the caller asked for, not that of a temporary file.
        EXPECT_EQ(error.path(), folder.file("sub"));
    }
    EXPECT_TRUE(fs::is_directory(folder.file("sub")));
    // Only "sub" is counted, since the iterator does not descend to "inner"; a temporary left
    // beside it by either failed write would make this 2 or more.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_THROW(AtomicFileWriter::write("", Bytes{1}), FileError);
}
