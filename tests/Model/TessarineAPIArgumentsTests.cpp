/*
 * Pins down the plain functions that the ts commands build on: reading drive numbers and signed
 * decimals, laying bytes out as hex rows, and turning paths into short or absolute form. No host
 * or disk is involved; the home and working folders are passed in as arguments, so the results
 * don't depend on the machine. A number that can't be read or is out of range comes back as an
 * empty optional, not as a clamped value.
 */
#include <gtest/gtest.h>

#include "Model/Commands/TessarineAPIArguments.h"
#include "Model/Commands/TessarineAPIHexDump.h"
#include "Model/Commands/TessarineAPIPaths.h"

using namespace TessarineAPI;

TEST(TessarineAPIArguments, DriveNumbers) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"1", 1},
        {"+1", 1},
        {"X1", 1},
        {"x01", 1},
        {"0", 0},
        {"255", 255},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"X", std::nullopt},
        {"", std::nullopt},
        {"1a", std::nullopt},
        {"0x1", std::nullopt},
        {"+", std::nullopt},
        {"XX1", std::nullopt},
        {" 1", std::nullopt},
        {"-0", 0},
        {"99999999999999999999", std::nullopt},
    };
    // One leading X of either case is dropped and the rest must be a whole decimal from 0 to 255.
    // So x01 gives 1, while XX1 still has a letter left and fails. -0 passes because its value is
    // in range.
    for (const auto& [word, expected] : cases) {
        EXPECT_EQ(parseDriveNumber(word), expected) << "'" << word << "'";
    }
}

TEST(TessarineAPIArguments, DecimalIntegersStayInSignedSixtyFourBits) {
    EXPECT_EQ(parseDecimalInteger("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(parseDecimalInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseDecimalInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("-9223372036854775809"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("+700"), 700);
    EXPECT_EQ(parseDecimalInteger("-"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("1e3"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("0x10"), std::nullopt);
}

TEST(TessarineAPIHexDump, FormatsRowsWithAddressHexAndCharacters) {
    const std::vector<std::uint8_t> three{0x41, 0x00, 0x7F};
    // Sixteen byte cells take 16 * 3 - 1 = 47 characters. Three bytes fill 8 of them, so 39 blanks
    // keep the character column aligned.
    EXPECT_EQ(hexDump(three, 256), "000100  41 00 7F" + std::string(39, ' ') + "  A..\r\n");
    EXPECT_EQ(hexDump({}, 0), "\r\n");

    std::vector<std::uint8_t> eighteen;
    for (std::uint8_t b = 0x30; b <= 0x41; ++b) {
        eighteen.push_back(b);
    }
    EXPECT_EQ(hexDump(eighteen, 0x2700),
              "002700  30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F  0123456789:;<=>?\r\n"
              "002710  40 41" +
                  std::string(42, ' ') + "  @A\r\n");
    // Addresses grow past six digits instead of being cut.
    EXPECT_TRUE(hexDump(three, 0x12345678).starts_with("12345678  "));
}

TEST(TessarineAPIPaths, ShortensOnlyPathsInsideTheHomeFolder) {
    EXPECT_EQ(shortenedPath("/home/ann", "/home/ann"), "~");
    EXPECT_EQ(shortenedPath("/home/ann/disks/a.dsk", "/home/ann"), "~/disks/a.dsk");
    // A shared text prefix is not enough: after /home/ann the path must end or go on with a slash.
    EXPECT_EQ(shortenedPath("/home/anna/x", "/home/ann"), "/home/anna/x");
    EXPECT_EQ(shortenedPath("/tmp/x", "/home/ann"), "/tmp/x");
    EXPECT_EQ(shortenedPath("", "/home/ann"), "");
}

TEST(TessarineAPIPaths, ResolvesServerFileLocations) {
    const std::string home = "/home/ann";
    const std::filesystem::path cwd = "/work/here";
    EXPECT_EQ(serverFileURL("~/disks/a.dsk", home, cwd), "/home/ann/disks/a.dsk");
    // The second slash must not turn the rest into an absolute path that leaves the home folder.
    EXPECT_EQ(serverFileURL("~//etc/passwd", home, cwd), "/home/ann/etc/passwd");
    EXPECT_EQ(serverFileURL("disks/a.dsk", home, cwd), "/work/here/disks/a.dsk");
    EXPECT_EQ(serverFileURL("/tmp/a*b.dsk", home, cwd), "/tmp/a!b.dsk");
    EXPECT_EQ(serverFileURL("file:///tmp/my%20disk.dsk", home, cwd), "/tmp/my disk.dsk");
    EXPECT_EQ(serverFileURL("FILE://localhost/tmp/a.dsk", home, cwd), "/tmp/a.dsk");
    // An encoded zero byte can't be part of a path, so the escape stays as typed.
    EXPECT_EQ(serverFileURL("file:///tmp/a%00b", home, cwd), "/tmp/a%00b");
    // Other URL schemes are not file locations: the text is a relative path.
    EXPECT_EQ(serverFileURL("http://x/y", home, cwd), "/work/here/http://x/y");
    EXPECT_EQ(serverFileURL("~", home, cwd), "/work/here/~");
}
