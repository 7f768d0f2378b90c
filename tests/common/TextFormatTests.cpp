/*
 * Checks that hex gives digits without a prefix or leading zeros, in upper case unless lower is
 * asked for, and that decimal keeps the sign.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/TextFormat.h"

TEST(TextFormat, HexAndDecimalDigits) {
    struct Case {
        std::uint64_t value;
        const char* upper;
        const char* lower;
    };
    for (const Case& c :
         {Case{0, "0", "0"}, Case{0x0A, "A", "a"}, Case{0xFF, "FF", "ff"}, Case{0x1234, "1234", "1234"},
          Case{std::numeric_limits<std::uint64_t>::max(), "FFFFFFFFFFFFFFFF", "ffffffffffffffff"}}) {
        EXPECT_EQ(common::hex(c.value), c.upper);
        EXPECT_EQ(common::hex(c.value, common::HexCase::lower), c.lower);
    }
    EXPECT_EQ(common::decimal(0), "0");
    EXPECT_EQ(common::decimal(-42), "-42");
    // The minimum has no positive counterpart in 64 bits, so negating it before printing would
    // overflow.
    EXPECT_EQ(common::decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}
