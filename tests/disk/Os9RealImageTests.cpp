// The real OS-9 volumes of the shared fixtures, walked and read through the OS-9 layer.
#include "DiskFixtures.h"
#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"
#include "disk/include/os9module.h"
#include "disk/include/os9path.h"

#include <gtest/gtest.h>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// Totals for one image, passed by reference through the whole recursion. Problems are collected as
// text instead of stopping the walk, so one bad file does not hide the others.
struct Walk {
    int directories = 0;
    int files = 0;
    int modules = 0;
    int badModules = 0;
    std::vector<std::string> problems;
};

// Counts the OS-9 modules a file consists of, checking each module's CRC.
void countModules(const Bytes& data, Walk& walk) {
    size_t offset = 0;
    // Modules must start at the first byte and follow one another directly; the first position
    // without the 0x87 0xCD mark ends the count. A text file therefore counts none.
    while (offset + 9 <= data.size() && data[offset] == 0x87 && data[offset + 1] == 0xCD) {
        const size_t size = int2(&data[offset + 2]);
        // A size below 12 or past the end of the data stops the scan without counting a bad
        // module. It also keeps a size of zero from looping forever.
        if (size < 12 || offset + size > data.size())
            break;
        // The CRC starts from all ones for each module, so the accumulator is set anew on every
        // pass.
        unsigned char accumulator[3] = {0xFF, 0xFF, 0xFF};
        if (_os9_crc_compute(&data[offset], size, accumulator))
            ++walk.modules;
        else
            ++walk.badModules;
        offset += size;
    }
}

void walkDirectory(const std::string& image, const std::string& directory, Walk& walk) {
    // Counted before the open, so the root is included and so is a directory that fails to open.
    ++walk.directories;
    Os9Path* path = nullptr;
    if (int e = _os9_open(&path, (image + "," + directory).c_str(), 0x81)) {
        walk.problems.push_back("open directory " + directory + ": " + std::to_string(e));
        return;
    }
    std::vector<std::string> names;
    unsigned char entry[32];
    while (_os9_readdir(path, entry) == 0) {
        const std::string entryName = OS9StringToCString(entry, 29);
        // Following "." or ".." would recurse without end; free slots have no name to open.
        if (entry[0] != 0 && entryName != "." && entryName != "..")
            names.push_back(entryName);
    }
    _os9_close(path);

    // The names were gathered first, so the directory's path is already closed and recursion does
    // not hold one open path per level.
    for (const std::string& entryName : names) {
        const std::string inside = directory.empty() ? entryName : directory + "/" + entryName;
        const std::string full = image + "," + inside;
        // Opening as a directory is the test of an entry's kind: a file refuses this mode and is
        // opened for reading below.
        if (_os9_open(&path, full.c_str(), 0x81) == 0) {
            _os9_close(path);
            walkDirectory(image, inside, walk);
            continue;
        }
        if (int e = _os9_open(&path, full.c_str(), kOs9Read)) {
            walk.problems.push_back("open " + inside + ": " + std::to_string(e));
            continue;
        }
        unsigned char fd[256];
        EXPECT_EQ(_os9_gs_fd(path, sizeof fd, fd), 0);
        const uint32_t size = int4(fd + 9);
        // Asks for 64 bytes more than the file has, to show that the read stops at the size: a
        // file of 100 bytes is asked for 164 and must return 100.
        Bytes data(size + 64);
        uint32_t count = uint32_t(data.size());
        const int e = _os9_read(path, data.data(), &count);
        // An empty file must report end of file (211) with a count of 0; any other must succeed
        // with exactly its size.
        if (size == 0 ? (e != 211 || count != 0) : (e != 0 || count != size))
            walk.problems.push_back(inside + ": read " + std::to_string(count) + " of " +
                                    std::to_string(size) + ", error " + std::to_string(e));
        count = 1;
        if (size > 0 && _os9_read(path, data.data(), &count) != 211)
            walk.problems.push_back(inside + ": no end of file after its size");
        // Drops the spare bytes so that the module scan sees only the file's own data.
        data.resize(size);
        countModules(data, walk);
        ++walk.files;
        _os9_close(path);
    }
}

Walk walkImage(const std::string& relative) {
    Walk walk;
    walkDirectory(fixture(relative), "", walk);
    return walk;
}

} // namespace

// Directory totals include the root, so 2 means the root and one subdirectory.
TEST(Os9RealImages, EveryFileOfEveryDirectoryReadsWhole) {
    struct Expected {
        const char* image;
        int directories;
        int files;
        int modules;
    } images[] = {
        {"os9/sdccmdr_os9_80ds.dsk", 2, 22, 2},
        {"os9/l2upgrade_windisk_40ds.dsk", 3, 4, 4},
        {"os9/os9l2bbs_80ss_short.dsk", 19, 169, 96},
    };
    for (const auto& expected : images) {
        Walk walk = walkImage(expected.image);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(walk.problems.empty()) << expected.image << ": " << walk.problems.front();
        EXPECT_EQ(walk.directories, expected.directories) << expected.image;
        EXPECT_EQ(walk.files, expected.files) << expected.image;
        EXPECT_EQ(walk.modules, expected.modules) << expected.image;
        EXPECT_EQ(walk.badModules, 0) << expected.image;
    }
}

TEST(Os9RealImages, KnownFilesOfTheReleaseDisk) {
    const std::string image = fixture("os9/sdccmdr_os9_80ds.dsk");
    Os9Path* path = nullptr;
    // A zero-length file whose descriptor has no segments.
    ASSERT_EQ(_os9_open(&path, (image + ",err.txt").c_str(), kOs9Read), 0);
    unsigned char byte;
    uint32_t count = 1;
    EXPECT_EQ(_os9_read(path, &byte, &count), 211);
    _os9_close(path);
    // A source split over five segments reads in one call.
    ASSERT_EQ(_os9_open(&path, (image + ",SDCCMDR.C").c_str(), kOs9Read), 0);
    unsigned char fd[256];
    ASSERT_EQ(_os9_gs_fd(path, sizeof fd, fd), 0);
    int segments = 0;
    // Segment entries start at byte 16 and take 5 bytes, a 3-byte LSN and a 2-byte length, so 48
    // of them end exactly at byte 256. An LSN of zero ends the list.
    while (segments < 48 && int3(fd + 16 + 5 * segments) != 0)
        ++segments;
    EXPECT_EQ(segments, 5);
    Bytes data(int4(fd + 9));
    count = uint32_t(data.size());
    EXPECT_EQ(_os9_read(path, data.data(), &count), 0);
    EXPECT_EQ(count, data.size());
    _os9_close(path);
}

TEST(Os9RealImages, ShortTailReportsWhatItCannotRead) {
    // The volume declares 1440 sectors; the file holds 1339.
    const std::string image = fixture("os9/os9l2bbs_80ss_short.dsk");
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, (image + ",@").c_str(), kOs9Read), 0);
    uint32_t size = 0;
    ASSERT_EQ(_os9_gs_size(path, &size), 0);
    // The size comes from what the volume declares, not from the length of the image file.
    EXPECT_EQ(size, 1440u * 256);
    Bytes all(size);
    uint32_t count = size;
    // A read that reaches the missing tail succeeds with a short count; only the next one, which
    // starts there, fails with 241.
    EXPECT_EQ(_os9_read(path, all.data(), &count), 0);
    EXPECT_EQ(count, 1339u * 256);
    count = 256;
    EXPECT_EQ(_os9_read(path, all.data(), &count), 241);
    EXPECT_EQ(count, 0u);
    unsigned char sector[256];
    // LSNs count from 0, so 1338 is the last sector held and 1339 the first one missing.
    EXPECT_EQ(_os9_lsn_get(path, 1339, 0, sector, sizeof sector), 241);
    EXPECT_EQ(_os9_lsn_get(path, 1338, 0, sector, sizeof sector), 0);
    _os9_close(path);
}
