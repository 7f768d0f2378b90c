// DMK and SDF containers built byte by byte: loading, sector tables and sector access.
#include "DiskFixtures.h"
#include "disk/include/diskimage.h"

#include <gtest/gtest.h>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// Holds an image open for the length of a scope. Tests that look at the file afterwards put this
// in an inner block, so that the image is closed before it is opened again.
struct OpenImage {
    DiskImage* image = nullptr;
    int result = 0;
    // A constructor returns nothing, so the result code is kept for the test to assert before it
    // uses the handle. The default mode allows writing; checks of what reached the file pass
    // kImageRead.
    OpenImage(const std::string& path, int mode = kImageRead | kImageWrite) {
        result = _diskimage_open(&image, path.c_str(), mode);
    }
    ~OpenImage() {
        if (image)
            _diskimage_close(image);
    }
    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    DiskGeometry geometry() const {
        DiskGeometry g;
        EXPECT_EQ(_diskimage_query_geometry(image, &g), 0);
        return g;
    }
};

// Reads one sector and checks the result code against the expected one. The buffer is cut to the
// length the call reports, so comparing the result with a pattern checks the sector size too. For
// a failing read the bytes matter only with 243, where the data is still delivered.
Bytes readSector(DiskImage* image, unsigned c, unsigned h, unsigned s, int expected = 0) {
    Bytes buffer(1024);
    size_t length = buffer.size();
    EXPECT_EQ(_diskimage_read_sector(image, c, h, s, buffer.data(), &length), expected)
        << "c" << c << " h" << h << " s" << s;
    buffer.resize(length);
    return buffer;
}

// Describes a sector for side 0. The cylinder is what the ID field will say, not where the sector
// lies: that follows from its place in spec.tracks, so the two can be made to disagree.
TrackSector sector(unsigned c, unsigned s, bool mfm = true, unsigned sizeCode = 1) {
    TrackSector t;
    t.cylinder = c;
    t.sector = s;
    t.mfm = mfm;
    t.sizeCode = sizeCode;
    // Size code 1 gives 128 << 1 = 256 bytes, size code 0 gives 128.
    t.data = sectorPattern(c, 0, s, 128u << sizeCode);
    return t;
}

} // namespace

TEST(DmkImage, DoubleSidedDoubleDensityReadWrite) {
    TempDir dir;
    DmkSpec spec;
    spec.cylinders = 2;
    spec.singleSided = false;
    // Tracks go in by cylinder first and then by side: c0 h0, c0 h1, c1 h0, c1 h1.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned h = 0; h < 2; ++h)
            spec.tracks.push_back(standardTrack(c, h));
    const std::string path = dir.file("ds.dmk");
    writeFile(path, dmkImage(spec));
    {
        OpenImage open(path);
        ASSERT_EQ(open.result, 0);
        DiskGeometry g = open.geometry();
        EXPECT_EQ(g.format, kFormatDMK);
        EXPECT_EQ(g.cylinders, 2u);
        EXPECT_EQ(g.sides, 2u);
        EXPECT_EQ(g.sectorsPerTrack, 18u);
        EXPECT_EQ(g.sectorSize, 256u);
        EXPECT_EQ(g.firstSector, 1u);
        // 2 cylinders * 2 sides * 18 sectors = 72.
        EXPECT_EQ(g.sectorCount, 72u);
        for (unsigned c = 0; c < 2; ++c)
            for (unsigned h = 0; h < 2; ++h)
                for (unsigned s = 1; s <= 18; ++s)
                    EXPECT_EQ(readSector(open.image, c, h, s), sectorPattern(c, h, s));
        // Cylinders are 0 and 1 and sectors 1 to 18, so both reads fall one past the end, and both
        // answer 241 like any other absent sector.
        readSector(open.image, 2, 0, 1, 241);
        readSector(open.image, 0, 0, 19, 241);

        Bytes fresh(256, 0xC3);
        ASSERT_EQ(_diskimage_write_sector(open.image, 1, 1, 7, fresh.data(), fresh.size()), 0);
        // A length that differs from the sector's 256 bytes is refused with 187. The check after
        // reopening shows that the 0xC3 data is still whole.
        EXPECT_EQ(_diskimage_write_sector(open.image, 1, 1, 7, fresh.data(), 128), 187);
    }
    // The rewritten data field carries a good CRC.
    OpenImage again(path, kImageRead);
    ASSERT_EQ(again.result, 0);
    EXPECT_EQ(readSector(again.image, 1, 1, 7), Bytes(256, 0xC3));
    // The neighbouring sector shows that the write stayed inside its own data field.
    EXPECT_EQ(readSector(again.image, 1, 1, 8), sectorPattern(1, 1, 8));
}

TEST(DmkImage, BadCrcsCylinderMismatchAndWriteProtection) {
    TempDir dir;
    DmkSpec spec;
    // Five sectors on one track: the first is good and each of the others has a different defect.
    // The fourth lies on cylinder 0 although its ID says 5.
    spec.tracks = {{sector(0, 1), sector(0, 2), sector(0, 3), sector(5, 4), sector(0, 5)}};
    spec.tracks[0][1].badDataCrc = true;
    spec.tracks[0][2].badIdCrc = true;
    spec.tracks[0][4].noData = true;
    const std::string path = dir.file("bad.dmk");
    writeFile(path, dmkImage(spec));
    {
        OpenImage open(path);
        ASSERT_EQ(open.result, 0);
        EXPECT_EQ(readSector(open.image, 0, 0, 2, 243), sectorPattern(0, 0, 2)); // data delivered
        readSector(open.image, 0, 0, 3, 241);                                    // unusable ID
        readSector(open.image, 0, 0, 4, 241);                                    // ID names cylinder 5
        readSector(open.image, 0, 0, 5, 241);                                    // no data field
        Bytes fresh(256, 0x77);
        // A bad data CRC does not block a write. The new data gets a new CRC, so the next read
        // answers 0 where it answered 243 before.
        ASSERT_EQ(_diskimage_write_sector(open.image, 0, 0, 2, fresh.data(), fresh.size()), 0);
        EXPECT_EQ(readSector(open.image, 0, 0, 2), fresh);
    }
    OpenImage again(path, kImageRead);
    EXPECT_EQ(readSector(again.image, 0, 0, 2), Bytes(256, 0x77));

    spec.writeProtected = true;
    writeFile(dir.file("wp.dmk"), dmkImage(spec));
    // Opening a protected image for writing succeeds; the refusal comes with the write. Sector 1
    // has no defect, so 242 can only be due to the protection.
    OpenImage wp(dir.file("wp.dmk"));
    ASSERT_EQ(wp.result, 0);
    EXPECT_TRUE(wp.geometry().writeProtected);
    Bytes data(256);
    EXPECT_EQ(_diskimage_write_sector(wp.image, 0, 0, 1, data.data(), data.size()), 242);
}

// Runs the same track with both ways of storing single density bytes: options 0x00 stores them
// twice, 0x40 once.
TEST(DmkImage, SingleDensityStrideFollowsOptions) {
    TempDir dir;
    for (unsigned char options : {0x00, 0x40}) {
        DmkSpec spec;
        spec.trackLength = 3200;
        spec.options = options;
        // The second sector is 128 bytes long, so one track mixes two sector sizes.
        spec.tracks = {{sector(0, 1, false), sector(0, 2, false, 0)}};
        const std::string path = dir.file("sd.dmk");
        writeFile(path, dmkImage(spec));
        OpenImage open(path);
        ASSERT_EQ(open.result, 0) << int(options);
        EXPECT_EQ(readSector(open.image, 0, 0, 1), sectorPattern(0, 0, 1)) << int(options);
        EXPECT_EQ(readSector(open.image, 0, 0, 2), sectorPattern(0, 0, 2, 128)) << int(options);

        Bytes fresh(128);
        // Multiples of 3 modulo 256 do not repeat within 128 bytes, so a read or write with the
        // wrong stride gives visibly different data; fresh[5] is 15.
        for (size_t i = 0; i < fresh.size(); ++i)
            fresh[i] = static_cast<unsigned char>(i * 3);
        ASSERT_EQ(_diskimage_write_sector(open.image, 0, 0, 2, fresh.data(), fresh.size()), 0);
        EXPECT_EQ(readSector(open.image, 0, 0, 2), fresh);
        const unsigned stride = options > 0x3F ? 1 : 2;
        // The image is still open here, so the write must have reached the file without waiting
        // for the close.
        Bytes file = readFile(path);
        // The last argument is the index in the track's list, not the sector number: 1 means
        // sector 2.
        const uint64_t data = dmkDataOffset(spec, 0, 1);
        // With stride 2, byte 5 of the sector lies at data + 10 and its copy at data + 11; with
        // stride 1 it lies at data + 5.
        EXPECT_EQ(file[data + 5 * stride], fresh[5]);
        if (stride == 2) {
            EXPECT_EQ(file[data + 11], fresh[5]); // every byte stored twice
        }
    }
}

TEST(DmkImage, DataMarkSearchIsBounded) {
    TempDir dir;
    DmkSpec spec;
    spec.tracks = {{sector(0, 1), sector(0, 2)}};
    spec.tracks[0][0].gapAfterId = 43; // sync bytes 43 bytes after the ID field: found
    spec.tracks[0][1].gapAfterId = 44; // 44 bytes after: beyond the search
    writeFile(dir.file("gap.dmk"), dmkImage(spec));
    OpenImage open(dir.file("gap.dmk"));
    ASSERT_EQ(open.result, 0);
    EXPECT_EQ(readSector(open.image, 0, 0, 1), sectorPattern(0, 0, 1));
    // A data field beyond the search range counts as no data field, hence 241 and not a CRC error.
    readSector(open.image, 0, 0, 2, 241);
}

TEST(DmkImage, DuplicateSectorNumbersAndOverlappingDataFields) {
    // Sector 1's data field holds a complete ID field of another sector 1; a pointer names it.
    TempDir dir;
    DmkSpec spec;
    TrackSector first = sector(0, 1);
    // Address mark, cylinder 0, side 0, sector 1, size code 1.
    const unsigned char fakeId[5] = {0xFE, 0, 0, 1, 1};
    // The CRC covers the mark and the four ID bytes and is stored high byte first. It must be
    // right, or the fake ID would be passed over like any ID with a bad CRC.
    const uint16_t fakeCrc = di_crc16(fakeId, 5, 0xCDB4);
    for (int i = 0; i < 5; ++i)
        first.data[20 + i] = fakeId[i];
    first.data[25] = uint8_t(fakeCrc >> 8);
    first.data[26] = uint8_t(fakeCrc);
    // Built as sector 2 and then renumbered, so its data differs from that of the first sector and
    // a read shows which of the two was taken.
    TrackSector duplicate = sector(0, 2);
    duplicate.sector = 1; // a second, later sector numbered 1
    spec.tracks = {{first, sector(0, 3), duplicate}};
    Bytes image = dmkImage(spec);
    // Pointers count from the start of the track, which for track 0 is file byte 16, after the
    // file header. The fake ID begins 20 bytes into the first data field.
    const uint64_t fakeInTrack = dmkDataOffset(spec, 0, 0) + 20 - 16;
    const uint16_t pointer = uint16_t(0x8000 | fakeInTrack);
    // Pointers take two bytes, low byte first, so bytes 6 and 7 are the fourth one, after those of
    // the track's three sectors.
    image[16 + 6] = uint8_t(pointer);
    image[16 + 7] = uint8_t(pointer >> 8);
    writeFile(dir.file("dup.dmk"), image);

    OpenImage open(dir.file("dup.dmk"));
    ASSERT_EQ(open.result, 0);
    // The track has four ID fields, but they carry just two different numbers, 1 and 3.
    EXPECT_EQ(open.geometry().sectorCount, 2u);
    EXPECT_EQ(readSector(open.image, 0, 0, 1), first.data); // the first one read wins
    Bytes fresh(256, 1);
    // Sector 1 is refused with 246 while sector 3 on the same track still accepts a write, so the
    // refusal is for the sector and not for the track.
    EXPECT_EQ(_diskimage_write_sector(open.image, 0, 0, 1, fresh.data(), fresh.size()), 246);
    EXPECT_EQ(_diskimage_write_sector(open.image, 0, 0, 3, fresh.data(), fresh.size()), 0);
}

TEST(DmkImage, ProbeRules) {
    TempDir dir;
    DmkSpec spec;
    spec.tracks = {standardTrack(0, 0)};
    Bytes good = dmkImage(spec);
    // One header byte to overwrite, and its new value.
    struct Case {
        size_t at;
        unsigned char value;
    } breaks[] = {{0, 0x01}, {1, 0x00}, {12, 0x01}, {15, 0x01}};
    for (const auto& b : breaks) {
        // Starts from the good image each time, so that a single changed byte has to be enough to
        // reject it.
        Bytes bad = good;
        bad[b.at] = b.value;
        writeFile(dir.file("x.dmk"), bad);
        int format = -1;
        // Identifying still succeeds; the file is merely taken for some other format.
        ASSERT_EQ(_diskimage_identify(dir.file("x.dmk").c_str(), &format), 0);
        EXPECT_NE(format, kFormatDMK) << "byte " << b.at;
    }
    // The header is intact here, but the file is 256 bytes longer than its one track accounts for.
    Bytes longer = good;
    longer.resize(good.size() + 256, 0);
    writeFile(dir.file("x.dmk"), longer);
    int format = -1;
    ASSERT_EQ(_diskimage_identify(dir.file("x.dmk").c_str(), &format), 0);
    EXPECT_NE(format, kFormatDMK);
}

TEST(SdfImage, DoubleAndSingleDensityTracks) {
    TempDir dir;
    SdfSpec spec;
    spec.cylinders = 2;
    std::vector<TrackSector> single;
    for (unsigned s = 1; s <= 10; ++s)
        single.push_back(sector(0, s, false));
    spec.tracks = {single, standardTrack(1, 0)};
    const std::string path = dir.file("two.sdf");
    writeFile(path, sdfImage(spec));
    OpenImage open(path);
    ASSERT_EQ(open.result, 0);
    DiskGeometry g = open.geometry();
    EXPECT_EQ(g.format, kFormatSDF);
    // 10 single density sectors on track 0 and 18 double density ones on track 1.
    EXPECT_EQ(g.sectorCount, 28u);
    for (unsigned s = 1; s <= 10; ++s)
        EXPECT_EQ(readSector(open.image, 0, 0, s), sectorPattern(0, 0, s));
    for (unsigned s = 1; s <= 18; ++s)
        EXPECT_EQ(readSector(open.image, 1, 0, s), sectorPattern(1, 0, s));
    // Number 11 exists on cylinder 1 but not on cylinder 0, so the lookup has to go by track.
    readSector(open.image, 0, 0, 11, 241);

    Bytes fresh(256, 0x99);
    ASSERT_EQ(_diskimage_write_sector(open.image, 0, 0, 4, fresh.data(), fresh.size()), 0);
    ASSERT_EQ(_diskimage_write_sector(open.image, 1, 0, 4, fresh.data(), fresh.size()), 0);
    EXPECT_EQ(readSector(open.image, 0, 0, 4), fresh);
    EXPECT_EQ(readSector(open.image, 1, 0, 4), fresh);
    // Sector 5 follows the rewritten sector 4 and must keep its pattern.
    EXPECT_EQ(readSector(open.image, 0, 0, 5), sectorPattern(0, 0, 5));
}

TEST(SdfImage, UnaddressableRecordsCrcFlagAndProtection) {
    TempDir dir;
    SdfSpec spec;
    spec.tracks = {{sector(0, 1), sector(0, 2), sector(0, 3), sector(0, 4)}};
    // Track 0, record 0 (sector 1) gets data offset 200, and record 2 (sector 3) below gets flag
    // 0x8000, which makes it read with a CRC error.
    spec.dataOffsetOverrides = {{0, 0, 200}};
    spec.flagOverrides = {{0, 2, 0x8000}};
    Bytes image = sdfImage(spec);
    // Sector 2's data address mark becomes 0xFE: no usable data field.
    const unsigned char* record = &image[512 + 8 + 8 * 1];
    // The word is stored low byte first. Its low 14 bits are the offset from the start of the
    // track; the mask drops the flag bits above them.
    const unsigned dataOffset = (record[2] | (record[3] << 8)) & 0x3FFF;
    // The address mark is the byte just before the data.
    image[512 + dataOffset - 1] = 0xFE;
    const std::string path = dir.file("bad.sdf");
    writeFile(path, image);
    {
        OpenImage open(path);
        ASSERT_EQ(open.result, 0);
        readSector(open.image, 0, 0, 1, 241); // data offset 200
        readSector(open.image, 0, 0, 2, 241); // mark outside 0xF8..0xFB
        EXPECT_EQ(readSector(open.image, 0, 0, 3, 243), sectorPattern(0, 0, 3));
        EXPECT_EQ(readSector(open.image, 0, 0, 4), sectorPattern(0, 0, 4));
        Bytes fresh(256, 0x42);
        ASSERT_EQ(_diskimage_write_sector(open.image, 0, 0, 3, fresh.data(), fresh.size()), 0);
        EXPECT_EQ(readSector(open.image, 0, 0, 3), fresh);
    }
    Bytes file = readFile(path);
    // Record 2 begins at 512 + 8 + 16 = 536. Byte 3 of it is the high byte of the offset word,
    // where 0x8000 appears as 0x80.
    EXPECT_EQ(file[512 + 8 + 8 * 2 + 3] & 0x80, 0); // the record's CRC-error bit is cleared
    OpenImage again(path, kImageRead);
    EXPECT_EQ(readSector(again.image, 0, 0, 3), Bytes(256, 0x42));

    // The spec still carries both overrides, so sectors 1 and 3 are defective in this image too.
    // The write below uses sector 4, which is good, so that 242 comes from the protection.
    spec.writeProtected = true;
    writeFile(dir.file("wp.sdf"), sdfImage(spec));
    OpenImage wp(dir.file("wp.sdf"));
    ASSERT_EQ(wp.result, 0);
    Bytes data(256);
    EXPECT_EQ(_diskimage_write_sector(wp.image, 0, 0, 4, data.data(), data.size()), 242);
}
