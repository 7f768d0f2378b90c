/*
 * Tests how version texts are read and then compared, using tables of inputs and expected results.
 * An app version needs three parts, while a minimum system version takes two or three, with a
 * missing third read as 0. Both readers answer bad text with an empty optional. The comparisons
 * built on them, newer and supports, turn unreadable text into false.
 */
#include <gtest/gtest.h>

#include "ReleaseFixture.h"
#include "updates/AppUpdateVersion.h"

using Parts = std::array<std::int64_t, 3>;

TEST(AppUpdateVersion, ReadsThreeDecimalPartsAndRefusesEveryOtherForm) {
    struct Case {
        QString text;
        std::optional<Parts> expected;
    };
    // Leading zeros don't change a part's value but do count towards the length: 27 zeros plus the
    // five characters of "3.8.0" make 32, the longest text accepted.
    const Case cases[] = {
        {"3.8.0", Parts{3, 8, 0}},
        {"03.08.000", Parts{3, 8, 0}},
        {QString(27, u'0') + "3.8.0", Parts{3, 8, 0}}, // 32 characters
        {QString(28, u'0') + "3.8.0", std::nullopt},   // 33 characters
        {"1.2.999999", Parts{1, 2, 999'999}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"1.2.3 ", std::nullopt},
        {"+1.2.3", std::nullopt},
        {"-1.2.3", std::nullopt},
        {"1.2.1000000", std::nullopt},
        {QString::fromUtf8("\u0661.2.3"), std::nullopt}, // a digit that is not ASCII
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto version = AppUpdateVersion::fromText(c.text);
        // ASSERT leaves the test on a mismatch, so below it both optionals are filled or both are
        // empty, and reading *c.expected is valid.
        ASSERT_EQ(version.has_value(), c.expected.has_value()) << c.text.toStdString();
        if (version) {
            EXPECT_EQ(version->parts(), *c.expected) << c.text.toStdString();
        }
    }
}

TEST(AppUpdateRelease, MinimumSystemVersionTakesTwoOrThreeSmallParts) {
    using OS = std::array<int, 3>;
    const std::pair<QString, std::optional<OS>> cases[] = {
        {"14", std::nullopt},
        {"14.0.0.1", std::nullopt},
        {"14.0", OS{14, 0, 0}},
        {"14.1000", std::nullopt},
        {"14.5.2", OS{14, 5, 2}},
        {"14.999", OS{14, 999, 0}},
        {QString(20, u'0') + "14.5", OS{14, 5, 0}}, // 24 characters
        {QString(21, u'0') + "14.5", std::nullopt}, // 25 characters
        {"14.", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AppUpdateRelease::minimumOS(text), expected) << text.toStdString();
    }
}

TEST(AppUpdateRelease, NewerComparesVersionsBeforeBuilds) {
    struct Case {
        QString release;
        std::int64_t releaseBuild;
        QString running;
        std::int64_t runningBuild;
        bool newer;
    };
    // The build matters only when the versions are equal: 3.9.0 build 10 beats 3.8.0 build 25, and
    // 3.7.9 build 99 doesn't. Equality is by value, so "03.8.0" equals "3.8.0" and build 25
    // against 24 decides.
    const Case cases[] = {
        {"3.9.0", 10, "3.8.0", 25, true},  {"3.8.0", 26, "3.8.0", 25, true},
        {"3.8.0", 25, "3.8.0", 25, false}, {"3.7.9", 99, "3.8.0", 25, false},
        {"3.8.0", 25, "03.8.0", 24, true}, {"0.0.1", 1, "0.0.0", 1, true},
        {"3.9.0", 31, "dev", 1, false},    {"3.9", 31, "3.8.0", 25, false},
    };
    for (const auto& c : cases) {
        AppUpdateRelease release = release_fixture::goodRelease();
        release.version = c.release;
        release.build = c.releaseBuild;
        EXPECT_EQ(release.newer(c.running, c.runningBuild), c.newer)
            << c.release.toStdString() << "/" << c.releaseBuild << " vs " << c.running.toStdString();
    }
}

TEST(AppUpdateRelease, SupportsSystemsAtOrAboveTheMinimum) {
    AppUpdateRelease release = release_fixture::goodRelease();
    release.minimumMacos = "6.1";
    EXPECT_TRUE(release.supports({6, 1, 0}));
    EXPECT_TRUE(release.supports({7, 0, 0}));
    // Parts are compared from the left, so the 99 can't make up for a second part of 0 against 1.
    EXPECT_FALSE(release.supports({6, 0, 99}));
    // A single part is no readable minimum, so even system 99 counts as unsupported.
    release.minimumMacos = "6";
    EXPECT_FALSE(release.supports({99, 0, 0}));
}
