// The OS-9 file system layer: opening, reading, writing, allocation and closing.
#include "Os9TestSupport.h"
#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"

#include <cstring>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

Bytes patterned(size_t size, unsigned seed = 1) {
    Bytes data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<unsigned char>(i * 7 + seed);
    return data;
}

} // namespace

TEST_F(Os9VolumeTest, OpensTheRootAsADirectoryOnly) {
    makeVolume();
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("").c_str(), kOs9Directory | kOs9Read), 0);
    EXPECT_EQ(path->descriptorLsn, built_.rootDescriptor);
    unsigned char entry[32];
    ASSERT_EQ(_os9_readdir(path, entry), 0);
    EXPECT_EQ(OS9StringToCString(entry, 29), "..");
    ASSERT_EQ(_os9_readdir(path, entry), 0);
    EXPECT_EQ(OS9StringToCString(entry, 29), ".");
    EXPECT_EQ(_os9_readdir(path, entry), 211);
    uint32_t count = 10;
    EXPECT_EQ(_os9_read(path, entry, &count), 203); // data reads need a file path
    EXPECT_EQ(_os9_close(path), 0);

    for (const char* root : {"", "/", "///", "."}) {
        ASSERT_EQ(_os9_open(&path, name(root).c_str(), 0x81), 0) << root;
        _os9_close(path);
    }
    EXPECT_EQ(_os9_open(&path, name("").c_str(), kOs9Read), 214);
    EXPECT_EQ(_os9_open(&path, name("missing").c_str(), kOs9Read), 216);
    EXPECT_EQ(_os9_open(&path, imagePath_.c_str(), 0x81), 215);
    EXPECT_EQ(_os9_open(&path, (dir_.file("absent.dsk") + ",").c_str(), 0x81), 216);
    EXPECT_EQ(path, nullptr);
}

TEST_F(Os9VolumeTest, CreateWriteCloseLaysOutExactBytes) {
    makeVolume(); // 630 sectors, 1 sector per cluster, segment allocation size 8
    const Bytes before = image();
    const Bytes data = patterned(300);
    ASSERT_EQ(createFile("Readme", data), 0);
    const Bytes after = image();

    // Allocation map: LSN 0-3 were in use; the descriptor took LSN 4, the data an 8-sector
    // segment from LSN 5 of which close gave back the 6 sectors past the second.
    EXPECT_EQ(after[256], 0xFE);
    for (size_t i = 257; i < 256 + 78; ++i)
        ASSERT_EQ(after[i], 0) << i;
    EXPECT_EQ(after[256 + 78], 0x03);

    const unsigned char descriptor[21] = {0x0B, 0,    0,  70, 1, 1, 0, 0, 1, 0, 0,
                                          0x01, 0x2C, 70, 1,  1, 0, 0, 5, 0, 2};
    Bytes fd = sector(4);
    EXPECT_EQ(std::memcmp(fd.data(), descriptor, sizeof descriptor), 0);
    for (size_t i = sizeof descriptor; i < 256; ++i)
        ASSERT_EQ(fd[i], 0) << i;

    Bytes rootFd = sector(built_.rootDescriptor);
    EXPECT_EQ(int4(&rootFd[9]), 96u);
    const unsigned char entry[32] = {'R', 'e', 'a', 'd', 'm', 'e' | 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0,   0,   0,   0,   0,   0,          0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    Bytes rootDir = sector(3);
    EXPECT_EQ(std::memcmp(&rootDir[64], entry, 32), 0);

    EXPECT_EQ(std::memcmp(&after[5 * 256], data.data(), 256), 0);
    EXPECT_EQ(std::memcmp(&after[6 * 256], data.data() + 256, 44), 0);
    // Nothing else changed.
    for (size_t i = 7 * 256; i < after.size(); ++i)
        ASSERT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(readWhole("Readme"), data);
    EXPECT_EQ(readWhole("README"), data); // names are found in any letter case
}

TEST_F(Os9VolumeTest, LargeClustersKeepSmallFilesInTheDescriptorClusterAndTrimSegments) {
    Os9VolumeSpec spec;
    spec.sectorsPerCluster = 4;
    spec.segmentAllocation = 32;
    makeVolume(spec); // clusters 0-1 in use: LSN0, bitmap, root descriptor at 4 and its data
    ASSERT_EQ(createFile("small", patterned(100)), 0);
    Bytes fd = sector(8);
    EXPECT_EQ(int3(&fd[16]), 9u); // the 3 sectors after the descriptor
    EXPECT_EQ(int2(&fd[19]), 3u);
    EXPECT_EQ(image()[256], 0xE0); // clusters 0-2

    // "small" cannot grow in place once "next" holds the following cluster: a new segment of
    // the allocation size (8 clusters) is taken, and close trims it to the one cluster needed.
    ASSERT_EQ(createFile("next", {}), 0);
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("small").c_str(), kOs9Write), 0);
    ASSERT_EQ(_os9_seek(path, 100, kOs9SeekSet), 0);
    const Bytes more = patterned(900, 5);
    uint32_t count = uint32_t(more.size());
    ASSERT_EQ(_os9_write(path, more.data(), &count), 0);
    EXPECT_EQ(count, 900u);
    Bytes open = sector(8); // the descriptor is written at each write
    EXPECT_EQ(int3(&open[21]), 16u);
    EXPECT_EQ(int2(&open[24]), 32u);
    ASSERT_EQ(_os9_close(path), 0);

    fd = sector(8);
    EXPECT_EQ(int4(&fd[9]), 1000u);
    EXPECT_EQ(int3(&fd[21]), 16u);
    EXPECT_EQ(int2(&fd[24]), 4u);
    EXPECT_EQ(image()[256], 0xF8); // clusters 0-4
    Bytes expected = patterned(100);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(readWhole("small"), expected);
}

TEST_F(Os9VolumeTest, ReadWriteBoundaries) {
    makeVolume();
    ASSERT_EQ(createFile("ten", patterned(10)), 0);
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("ten").c_str(), kOs9Read | kOs9Write), 0);
    Bytes buffer(100);
    uint32_t count = 100;
    ASSERT_EQ(_os9_read(path, buffer.data(), &count), 0);
    EXPECT_EQ(count, 10u);
    count = 100;
    EXPECT_EQ(_os9_read(path, buffer.data(), &count), 211);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(_os9_gs_eof(path), 211);

    // Writing at the size appends; one byte past it is the end of file.
    count = 3;
    ASSERT_EQ(_os9_write(path, "abc", &count), 0);
    uint32_t size = 0;
    ASSERT_EQ(_os9_gs_size(path, &size), 0);
    EXPECT_EQ(size, 13u);
    ASSERT_EQ(_os9_seek(path, 14, kOs9SeekSet), 0);
    count = 1;
    EXPECT_EQ(_os9_write(path, "x", &count), 211);
    EXPECT_EQ(_os9_seek(path, -20, kOs9SeekCur), 247);
    EXPECT_EQ(_os9_seek(path, 0, kOs9SeekEnd), 187); // only whole-disk paths seek from the end
    ASSERT_EQ(_os9_close(path), 0);

    // A read-only path cannot write, and a file cannot be opened as a directory.
    ASSERT_EQ(_os9_open(&path, name("ten").c_str(), kOs9Read), 0);
    count = 1;
    EXPECT_EQ(_os9_write(path, "x", &count), 203);
    unsigned char entry[32];
    EXPECT_EQ(_os9_readdir(path, entry), 203);
    ASSERT_EQ(_os9_close(path), 0);
    EXPECT_EQ(_os9_open(&path, name("ten").c_str(), 0x81), 214);
}

TEST_F(Os9VolumeTest, OwnerWriteAttributeAndWholeDiskDescriptorEdits) {
    makeVolume();
    ASSERT_EQ(createFile("locked", patterned(20)), 0); // descriptor at LSN 4
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("@").c_str(), kOs9Write), 0);
    EXPECT_TRUE(path->wholeDisk);
    unsigned char fd[256];
    ASSERT_EQ(_os9_lsn_get(path, 4, 0, fd, 256), 0);
    EXPECT_EQ(fd[0], 0x0B);
    fd[0] = 0x09; // owner and public read only
    ASSERT_EQ(_os9_lsn_put(path, 4, 0, fd, 1), 0);
    ASSERT_EQ(_os9_close(path), 0);

    EXPECT_EQ(_os9_open(&path, name("locked").c_str(), kOs9Write), 214);
    EXPECT_EQ(readWhole("locked"), patterned(20));

    // The whole disk still rewrites the descriptor of a file that refuses writing.
    ASSERT_EQ(_os9_open(&path, name("@").c_str(), kOs9Write), 0);
    fd[0] = 0x0B;
    ASSERT_EQ(_os9_lsn_put(path, 4, 0, fd, 1), 0);
    ASSERT_EQ(_os9_close(path), 0);
    ASSERT_EQ(_os9_open(&path, name("locked").c_str(), kOs9Write), 0);
    _os9_close(path);
}

TEST_F(Os9VolumeTest, WholeDiskPathReadsTheVolume) {
    makeVolume();
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("@").c_str(), kOs9Read), 0);
    uint32_t size = 0;
    ASSERT_EQ(_os9_gs_size(path, &size), 0);
    EXPECT_EQ(size, 630u * 256);
    Bytes all(size + 100);
    uint32_t count = uint32_t(all.size());
    ASSERT_EQ(_os9_read(path, all.data(), &count), 0);
    EXPECT_EQ(count, size);
    all.resize(count);
    EXPECT_EQ(all, built_.bytes);
    count = 1;
    EXPECT_EQ(_os9_read(path, all.data(), &count), 211);
    ASSERT_EQ(_os9_seek(path, -256, kOs9SeekEnd), 0);
    EXPECT_EQ(path->position, 629u * 256);
    _os9_close(path);
}

TEST_F(Os9VolumeTest, FortySevenSegmentsThatCannotGrowEndTheFile) {
    makeVolume();
    ASSERT_EQ(createFile("frag", {}), 0); // descriptor at LSN 4
    // Give it 47 one-sector segments at LSN 100, 102, ... and mark 100-199 in use, so that no
    // segment can grow in place.
    Os9Path* disk = nullptr;
    ASSERT_EQ(_os9_open(&disk, name("@").c_str(), kOs9Write), 0);
    unsigned char fd[256];
    ASSERT_EQ(_os9_lsn_get(disk, 4, 0, fd, 256), 0);
    for (unsigned i = 0; i < 47; ++i) {
        _int3(100 + 2 * i, fd + 16 + 5 * i);
        _int2(1, fd + 19 + 5 * i);
    }
    _int4(47 * 256, fd + 9);
    ASSERT_EQ(_os9_lsn_put(disk, 4, 0, fd, 256), 0);
    unsigned char bitmap[79];
    ASSERT_EQ(_os9_lsn_get(disk, 1, 0, bitmap, sizeof bitmap), 0);
    for (unsigned c = 100; c < 200; ++c)
        bitmap[c / 8] |= static_cast<unsigned char>(0x80 >> (c % 8));
    ASSERT_EQ(_os9_lsn_put(disk, 1, 0, bitmap, sizeof bitmap), 0);
    ASSERT_EQ(_os9_close(disk), 0);

    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("frag").c_str(), kOs9Write), 0);
    ASSERT_EQ(_os9_seek(path, 47 * 256, kOs9SeekSet), 0);
    uint32_t count = 1;
    EXPECT_EQ(_os9_write(path, "x", &count), 217);
    EXPECT_EQ(count, 0u);
    _os9_close(path);
}

TEST_F(Os9VolumeTest, FullVolumeReportsFull) {
    Os9VolumeSpec spec;
    spec.totalSectors = 36;
    spec.segmentAllocation = 4;
    makeVolume(spec);
    const Bytes before = image();
    EXPECT_EQ(createFile("big", patterned(64 * 256)), 248);
    // The failed write gave its clusters back: only the new descriptor (LSN 4) is in use.
    EXPECT_EQ(image()[256], 0xF8);
    EXPECT_EQ(readWhole("big").size(), 0u);
    EXPECT_EQ(createFile("fits", patterned(10 * 256)), 0);
    EXPECT_EQ(readWhole("fits"), patterned(10 * 256));
    EXPECT_EQ(before[256], 0xF0);
}

TEST_F(Os9VolumeTest, TrackZeroFieldOfZeroWarnsOncePerOpen) {
    Os9VolumeSpec spec;
    spec.track0Sectors = 0;
    makeVolume(spec);
    testing::internal::CaptureStderr();
    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("").c_str(), 0x81), 0);
    _os9_close(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: T0S is zero. Assuming SPT: 18\n");
}

TEST_F(Os9VolumeTest, VolumeInsideATrackContainer) {
    // A 36-sector volume recorded on two DMK tracks (sectors 1-18); one data CRC is bad.
    Os9VolumeSpec spec;
    spec.totalSectors = 36;
    Os9Volume volume = os9Volume(spec);
    const std::string path = dir_.file("volume.dmk");
    DmkSpec dmk;
    auto build = [&](unsigned badLsn) {
        dmk = DmkSpec{};
        dmk.cylinders = 2;
        for (unsigned c = 0; c < 2; ++c) {
            std::vector<TrackSector> track = standardTrack(c, 0);
            for (unsigned s = 0; s < 18; ++s) {
                const size_t lsn = c * 18 + s;
                track[s].data.assign(volume.bytes.begin() + lsn * 256,
                                     volume.bytes.begin() + (lsn + 1) * 256);
                track[s].badDataCrc = lsn == badLsn;
            }
            dmk.tracks.push_back(track);
        }
        writeFile(path, dmkImage(dmk));
    };
    build(0);
    testing::internal::CaptureStderr();
    Os9Path* os9 = nullptr;
    ASSERT_EQ(_os9_open(&os9, (path + ",").c_str(), 0x81), 0);
    _os9_close(os9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: bad CRC in LSN0 of " + path + "\n");

    // Create a file on the track container (descriptor LSN 4, data LSN 5 = sector 6 of track 0),
    // then damage the data sector's CRC: the data still arrives, with a warning.
    build(999);
    ASSERT_EQ(_os9_create(&os9, (path + ",Hello").c_str(), kOs9Write, 0x0B), 0);
    uint32_t count = 5;
    ASSERT_EQ(_os9_write(os9, "hello", &count), 0);
    ASSERT_EQ(_os9_close(os9), 0);
    Bytes file = readFile(path);
    file[dmkDataOffset(dmk, 0, 5) + 256] ^= 0xFF;
    writeFile(path, file);

    testing::internal::CaptureStderr();
    ASSERT_EQ(_os9_open(&os9, (path + ",Hello").c_str(), kOs9Read), 0);
    char text[8] = {};
    count = 8;
    ASSERT_EQ(_os9_read(os9, text, &count), 0);
    EXPECT_STREQ(text, "hello");
    _os9_close(os9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: bad CRC in cylinder 0 side 0 sector 6 of " + path + "\n");
}
