// The Disk BASIC layer on the real disks of the shared fixtures.
#include "DiskFixtures.h"
#include "disk/include/cocofields.h"
#include "disk/include/decbpath.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// Unit 17 * 18 + 1 = 307 counted from zero, which is track 17 sector 2; the directory starts one
// sector later.
constexpr size_t kMap = (17 * 18 + 1) * 256;
constexpr size_t kDirectory = (17 * 18 + 2) * 256;

// A granule is 2304 bytes, half of a 4608-byte track. Track 17 holds the map and directory instead
// of granules, so numbers above 33 skip it: granule 33 starts at 16 * 4608 + 2304, granule 34 at
// 18 * 4608.
size_t granuleOffset(unsigned g) {
    return size_t(g / 2 + (g > 33 ? 1 : 0)) * 4608 + size_t(g % 2) * 2304;
}

// Every file of a disk, read straight from its bytes by following the granule map.
std::map<std::string, Bytes> filesOf(const Bytes& disk) {
    // Deliberately uses none of the layer's open or read calls, so the result can serve as the
    // expected value for readThroughLayer.
    std::map<std::string, Bytes> files;
    for (unsigned i = 0; i < 72; ++i) {
        const unsigned char* e = &disk[kDirectory + i * 32];
        // A first byte of 0x00 marks a deleted entry and 0xFF one not yet used; neither has a
        // chain to follow.
        if (e[0] == 0x00 || e[0] == 0xFF)
            continue;
        Bytes content;
        unsigned g = e[13];
        for (;;) {
            const unsigned char next = disk[kMap + g];
            // A map byte from 0xC0 up ends the chain, and its low six bits count the sectors used
            // in this granule. Bytes 14 and 15 of the entry count the bytes in the last of them:
            // 0xC2 with 10 gives 1 * 256 + 10 = 266 bytes.
            if (next >= 0xC0) {
                const unsigned sectors = next & 0x3F;
                const size_t last = (sectors ? (sectors - 1) * 256 : 0) + int2(e + 14);
                content.insert(content.end(), disk.begin() + granuleOffset(g),
                               disk.begin() + granuleOffset(g) + last);
                break;
            }
            content.insert(content.end(), disk.begin() + granuleOffset(g),
                           disk.begin() + granuleOffset(g) + 2304);
            g = next;
        }
        // The key is made the same way as in readThroughLayer, so the two maps can be compared
        // directly.
        files[DECBStringToCString(e, e + 8)] = content;
    }
    return files;
}

// Lists a disk and reads every file whole through the layer.
std::map<std::string, Bytes> readThroughLayer(const std::string& image) {
    std::map<std::string, Bytes> files;
    DecbPath* disk = nullptr;
    // Nothing after the comma opens the disk as a whole, which is the form the directory is listed
    // through.
    EXPECT_EQ(_decb_open(&disk, (image + ",").c_str(), kDecbRead), 0);
    // EXPECT_EQ lets the function run on after a failed open, so the null path has to be caught
    // here.
    if (!disk)
        return files;
    unsigned char entry[32];
    std::vector<std::string> names;
    while (_decb_readdir(disk, entry) == 0)
        if (entry[0] != 0x00 && entry[0] != 0xFF)
            names.push_back(DECBStringToCString(entry, entry + 8));
    // The cursor must have passed all 72 entries, so the listing did not stop at a deleted or
    // unused one.
    EXPECT_EQ(disk->cursor, 72u);
    EXPECT_EQ(_decb_close(disk), 0);
    for (const std::string& name : names) {
        DecbPath* path = nullptr;
        EXPECT_EQ(_decb_open(&path, (image + "," + name).c_str(), kDecbRead), 0) << name;
        if (!path)
            continue;
        uint32_t size = 0;
        EXPECT_EQ(_decb_gs_size(path, &size), 0);
        Bytes content(size);
        uint32_t done = 0;
        while (done < size) { // in pieces that straddle granules
            // With pieces of 1000 bytes, the third covers 2000 to 2999 and so crosses the granule
            // boundary at 2304.
            uint32_t count = std::min<uint32_t>(1000, size - done);
            EXPECT_EQ(_decb_read(path, content.data() + done, &count), 0) << name;
            // A read that reports success but delivers nothing would otherwise keep this loop
            // running forever.
            if (count == 0)
                break;
            done += count;
        }
        uint32_t count = 1;
        // All bytes have been consumed, so one more must give the end-of-file result 211 instead
        // of data.
        EXPECT_EQ(_decb_read(path, content.data(), &count), 211);
        EXPECT_EQ(_decb_close(path), 0);
        files[name] = content;
    }
    return files;
}

// The parameter is an image's file name within the decb fixture directory.
class DecbRealDisk : public ::testing::TestWithParam<const char*> {};

} // namespace

TEST_P(DecbRealDisk, EveryFileListsAndReadsWhole) {
    const std::string image = fixture(std::string("decb/") + GetParam());
    const Bytes disk = readFile(image);
    // 35 tracks of 18 sectors of 256 bytes; filesOf computes its offsets for this plain layout
    // without a header.
    ASSERT_EQ(disk.size(), 161280u);
    const auto expected = filesOf(disk);
    // Two empty maps would compare equal, so an image without files must fail here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(readThroughLayer(image), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecbRealDisk,
                         ::testing::Values("mid2coco_psg_decb.dsk", "splinter_decb.dsk",
                                           "memtest2023_decb.dsk"));

// These counts and sizes are written out by hand, so they also catch a mistake that filesOf and
// the layer might share.
TEST(DecbRealDisks, KnownContents) {
    const auto splinter = readThroughLayer(fixture("decb/splinter_decb.dsk"));
    ASSERT_EQ(splinter.size(), 3u);
    EXPECT_TRUE(splinter.count("*.BAS")); // a file literally named "*"
    EXPECT_EQ(splinter.at("SPLINTER.BIN").size(), 20169u);
    EXPECT_EQ(splinter.at("SPLINTER.BAS").size(), 51u);
    const auto memtest = readThroughLayer(fixture("decb/memtest2023_decb.dsk"));
    ASSERT_EQ(memtest.size(), 1u);
    EXPECT_EQ(memtest.at("MEMT2023.BIN").size(), 3233u);
    EXPECT_EQ(readThroughLayer(fixture("decb/mid2coco_psg_decb.dsk")).size(), 10u);
}

TEST(DecbRealDisks, FileNamedStarIsAnOrdinaryName) {
    TempDir dir;
    const std::string image = dir.file("splinter.dsk");
    // The renames change the image, so they work on a copy and the shared fixture stays as it is.
    writeFile(image, readFile(fixture("decb/splinter_decb.dsk")));
    const Bytes star = readThroughLayer(image).at("*.BAS");
    ASSERT_EQ(_decb_rename((image + ",*.BAS").c_str(), "STAR.BAS"), 0);
    const auto files = readThroughLayer(image);
    EXPECT_FALSE(files.count("*.BAS"));
    EXPECT_EQ(files.at("STAR.BAS"), star);
    // Renaming back must restore the image byte for byte, which shows that a rename touches
    // nothing but the name.
    ASSERT_EQ(_decb_rename((image + ",star.bas").c_str(), "*.BAS"), 0);
    EXPECT_EQ(readFile(image), readFile(fixture("decb/splinter_decb.dsk")));
}

TEST(DecbRealDisks, UnownedGranulesAreNeverHandedOut) {
    // Granules 0 to 8 of this disk are marked used, but no directory entry reaches them.
    TempDir dir;
    const std::string image = dir.file("mid2coco.dsk");
    const Bytes original = readFile(fixture("decb/mid2coco_psg_decb.dsk"));
    writeFile(image, original);
    const auto before = readThroughLayer(image);

    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_create(&path, (image + ",NEW.DAT").c_str(), kDecbWrite, 1, 0xFF), 0);
    // 20000 bytes fill eight granules (18432 bytes) and put 1568 in a ninth, hence the chain of
    // nine below.
    Bytes content(20000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i % 253);
    uint32_t count = uint32_t(content.size());
    ASSERT_EQ(_decb_write(path, content.data(), &count), 0);
    std::vector<unsigned> chain;
    ASSERT_EQ(_decb_gs_chain(path, chain), 0);
    ASSERT_EQ(_decb_close(path), 0);

    EXPECT_EQ(chain.size(), 9u);
    for (unsigned g : chain) {
        EXPECT_GT(g, 8u);
        // The map as it was before the create is consulted, since the new file has by now
        // overwritten these bytes.
        EXPECT_EQ(original[kMap + g], 0xFF) << g; // only granules that were free
    }
    const Bytes after = readFile(image);
    EXPECT_TRUE(std::equal(after.begin() + kMap, after.begin() + kMap + 9, original.begin() + kMap));
    auto files = readThroughLayer(image);
    EXPECT_EQ(files.at("NEW.DAT"), content);
    files.erase("NEW.DAT");
    EXPECT_EQ(files, before);

    ASSERT_EQ(_decb_kill((image + ",NEW.DAT").c_str()), 0);
    const Bytes killed = readFile(image);
    // Only the map is compared: the killed file's data and directory entry need not return to
    // their former bytes.
    EXPECT_EQ(std::memcmp(&killed[kMap], &original[kMap], 256), 0); // the map is the original one again
    EXPECT_EQ(readThroughLayer(image), before);
}
