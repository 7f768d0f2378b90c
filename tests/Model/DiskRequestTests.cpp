/*
 * Checks how a request's drive byte and three LSN bytes become a drive, a sector and a
 * description. One table drives both modes: without the mapping the wire values pass straight
 * through, with it the LSN alone picks the disk.
 */
#include <gtest/gtest.h>

#include "Model/Drives/DiskRequest.h"

TEST(DiskRequest, DecodesAndDescribesWithAndWithoutTheHDBDOSMapping) {
    struct Case {
        std::uint8_t driveByte;
        std::int64_t lsn;
        bool mapping;
        std::optional<std::uint8_t> drive;
        std::int64_t sector;
        const char* description;
    };
    // A mapped disk has 630 sectors: LSN 700 is disk 700 / 630 = 1, sector 70, and drive byte 9
    // plays no part. LSN 161279 is the last sector of disk 255; from 161280 there is no drive,
    // though the sector still holds the remainder.
    const Case cases[] = {
        {3, 0x123456, false, 3, 0x123456, "drive=3, lsn=0x123456"},
        {0, 0, false, 0, 0, "drive=0, lsn=0x0"},
        {0, 700, true, 1, 70, "drive=0, lsn=0x2bc, mapped=TS1:0x46"},
        {9, 629, true, 0, 629, "drive=9, lsn=0x275, mapped=TS0:0x275"},
        {9, 630, true, 1, 0, "drive=9, lsn=0x276, mapped=TS1:0x0"},
        {0, 161279, true, 255, 629, "drive=0, lsn=0x275ff, mapped=TS255:0x275"},
        {7, 161280, true, std::nullopt, 0, "drive=7, lsn=0x27600, outside HDB-DOS disk range"},
        {7, 0xFFFFFF, true, std::nullopt, 0xFFFFFF % 630,
         "drive=7, lsn=0xffffff, outside HDB-DOS disk range"},
    };
    for (const auto& c : cases) {
        // The LSN travels as 24 bits, high byte first.
        auto request = DiskRequest::decode(c.driveByte, static_cast<std::uint8_t>(c.lsn >> 16),
                                           static_cast<std::uint8_t>(c.lsn >> 8),
                                           static_cast<std::uint8_t>(c.lsn), c.mapping);
        EXPECT_EQ(request.wireDrive, c.driveByte);
        EXPECT_EQ(request.wireLSN, c.lsn);
        EXPECT_EQ(request.drive, c.drive) << c.description;
        EXPECT_EQ(request.sector, c.sector) << c.description;
        EXPECT_EQ(request.usesHDBDOSMapping, c.mapping);
        EXPECT_EQ(request.description(), c.description);
    }
}
