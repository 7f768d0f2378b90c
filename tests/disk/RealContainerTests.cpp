// The real DMK and SDF images of the shared fixtures.
#include "DiskFixtures.h"
#include "disk/include/diskimage.h"

#include <gtest/gtest.h>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// Outcome counts of one sweep by readEverySector. Each read adds to exactly one field, so the four
// sum to cylinders * sides * 256.
struct Tally {
    int good = 0, crc = 0, missing = 0, other = 0;
};

// Asks for sector numbers 0 to 255 on each track instead of trusting the geometry, so a sector
// with an unexpected number is still counted. Absent numbers answer 241: a one-sided disk of 35
// cylinders takes 8960 reads, and 630 sectors leave 8330 missing.
Tally readEverySector(DiskImage* image, unsigned cylinders, unsigned sides) {
    Tally tally;
    unsigned char buffer[1024];
    for (unsigned c = 0; c < cylinders; ++c)
        for (unsigned h = 0; h < sides; ++h)
            for (unsigned s = 0; s < 256; ++s) {
                // Capacity going in, sector size coming out, so it has to be set again before each
                // read.
                size_t length = sizeof buffer;
                switch (_diskimage_read_sector(image, c, h, s, buffer, &length)) {
                case 0:
                    ++tally.good;
                    break;
                case 243:
                    ++tally.crc;
                    break;
                case 241:
                    ++tally.missing;
                    break;
                default:
                    ++tally.other;
                    break;
                }
            }
    return tally;
}

} // namespace

TEST(RealContainers, DmkReadsEverySectorWithGoodCrcs) {
    DiskImage* image = nullptr;
    ASSERT_EQ(_diskimage_open(&image, fixture("containers/mid2coco_psg_35ss.dmk").c_str(), kImageRead), 0);
    DiskGeometry g;
    ASSERT_EQ(_diskimage_query_geometry(image, &g), 0);
    EXPECT_EQ(g.format, kFormatDMK);
    EXPECT_EQ(g.cylinders, 35u);
    EXPECT_EQ(g.sides, 1u);
    // 35 cylinders * 1 side * 18 sectors = 630.
    EXPECT_EQ(g.sectorCount, 630u);
    EXPECT_EQ(g.firstSector, 1u);
    Tally tally = readEverySector(image, 35, 1);
    EXPECT_EQ(tally.good, 630);
    EXPECT_EQ(tally.crc, 0);
    EXPECT_EQ(tally.other, 0);

    // The Disk BASIC directory track: track 17 sector 3 holds directory entries.
    unsigned char sector[256];
    size_t length = sizeof sector;
    ASSERT_EQ(_diskimage_read_sector(image, 17, 0, 3, sector, &length), 0);
    EXPECT_EQ(length, 256u);
    EXPECT_EQ(_diskimage_close(image), 0);
}

TEST(RealContainers, DamagedDmkGivesErrorsNotCrashes) {
    DiskImage* image = nullptr;
    ASSERT_EQ(
        _diskimage_open(&image, fixture("containers/coco3fpga_boot_35ss_damaged.dmk").c_str(), kImageRead),
        0);
    Tally tally = readEverySector(image, 35, 1);
    EXPECT_EQ(tally.other, 0);
    // Cylinders 10 to 13 hold the damage, which leaves 31 tracks of 18 sectors, 558 in all, that
    // must be good.
    EXPECT_GE(tally.good, 31 * 18);
    // Staying below 630 means that at least one sector is not found at all, rather than found with
    // a bad CRC.
    EXPECT_LT(tally.good + tally.crc, 630);
    // The 31 undamaged tracks read whole.
    unsigned char buffer[256];
    for (unsigned c = 0; c < 35; ++c) {
        if (c >= 10 && c <= 13)
            continue;
        for (unsigned s = 1; s <= 18; ++s) {
            size_t length = sizeof buffer;
            EXPECT_EQ(_diskimage_read_sector(image, c, 0, s, buffer, &length), 0) << c << "/" << s;
        }
    }
    EXPECT_EQ(_diskimage_close(image), 0);
}

TEST(RealContainers, SdfReadsEverySector) {
    DiskImage* image = nullptr;
    ASSERT_EQ(_diskimage_open(&image, fixture("containers/flsdcmdr_flex_35ss.sdf").c_str(), kImageRead), 0);
    DiskGeometry g;
    ASSERT_EQ(_diskimage_query_geometry(image, &g), 0);
    EXPECT_EQ(g.format, kFormatSDF);
    EXPECT_EQ(g.cylinders, 35u);
    // Track 0 has 10 sectors and the other 34 tracks have 18: 10 + 34 * 18 = 622.
    EXPECT_EQ(g.sectorCount, 622u);
    Tally tally = readEverySector(image, 35, 1);
    EXPECT_EQ(tally.good, 622);
    // Neither count can be negative, so a zero sum means both are zero.
    EXPECT_EQ(tally.crc + tally.other, 0);

    // Track 0 is single density with 10 sectors; the FLEX system information record sits in
    // sector 3 of track 0 and names the volume "FLSDCMDR" at byte 16.
    unsigned char sir[256];
    size_t length = sizeof sir;
    ASSERT_EQ(_diskimage_read_sector(image, 0, 0, 3, sir, &length), 0);
    // The explicit length of 8 ends the name, which need not be followed by a zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sir + 16), 8), "FLSDCMDR");
    EXPECT_EQ(_diskimage_close(image), 0);
}

TEST(RealContainers, RawImagesAreRaw) {
    for (const char* name :
         {"os9/sdccmdr_os9_80ds.dsk", "os9/os9l2bbs_80ss_short.dsk", "decb/splinter_decb.dsk"}) {
        int format = -1;
        ASSERT_EQ(_diskimage_identify(fixture(name).c_str(), &format), 0);
        EXPECT_EQ(format, kFormatRaw) << name;
    }
}
