/*
 * Checks the path rules that need no files on disk: dots in guest names, tidying of host paths,
 * the test for lying under the root, and the 32-byte directory entry. Two functions treat ..
 * differently: expandMultiDots keeps an absolute path from climbing above its top folder, while
 * standardize can climb as far as "/".
 */
#include <gtest/gtest.h>

#include "Model/RFM/RFMPathDescriptor.h"
#include "Model/RFM/RFMPathText.h"

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(RFMPathText, ExpandMultiDotsFollowsTheGuestRules) {
    // Three dots climb two levels and a fourth dot one more, so /H/x/y/.... drops y and x and then
    // stops at /H. Relative names only get their dots written out, as in a/../../b, because the
    // folder they start from is not known here.
    const TextCase cases[] = {
        {"/H/a/b/...", "/H"},
        {"/H/../..", "/H"},
        {"/H/./x", "/H/x"},
        {"/", "/"},
        {"//", "/"},
        {"a/.../b", "a/../../b"},
        {".", "."},
        {"", ""},
        {"/H/../../data.txt", "/H/data.txt"},
        {"/../x", "/../x"},
        {"a//b", "a//b"},
        {"/H/work/..", "/H"},
        {"/H/x/y/....", "/H"},
        {"../x", "../x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RFMPathDescriptor::expandMultiDots(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(RFMPathText, StandardizeRemovesDotComponentsByText) {
    const TextCase cases[] = {
        {"/r/H/x", "/r/H/x"}, {"/r/H/../x", "/r/x"}, {"/r/./H/", "/r/H"}, {"/r//H", "/r/H"},
        {"/r/..", "/"},       {"/..", "/"},          {"/", "/"},          {"a/../../b", "../b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RFMPathText::standardize(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(RFMPathText, RootTestNeedsAWholeComponent) {
    EXPECT_TRUE(RFMPathText::liesInsideRoot("/r", "/r"));
    EXPECT_TRUE(RFMPathText::liesInsideRoot("/r/H", "/r"));
    EXPECT_FALSE(RFMPathText::liesInsideRoot("/rx/H", "/r"));
    EXPECT_FALSE(RFMPathText::liesInsideRoot("/", "/r"));
    // The root lies inside itself but not below itself, which is how the two tests differ.
    EXPECT_FALSE(RFMPathText::liesBelowRoot("/r", "/r"));
    EXPECT_TRUE(RFMPathText::liesBelowRoot("/r/H", "/r"));
}

TEST(RFMPathText, JoiningAndSplitting) {
    EXPECT_EQ(RFMPathText::appendingPathComponent("/H/work", "data.txt"), "/H/work/data.txt");
    EXPECT_EQ(RFMPathText::appendingPathComponent("/H/work/", "a/b"), "/H/work/a/b");
    EXPECT_EQ(RFMPathText::appendingPathComponent("/", "H"), "/H");
    EXPECT_EQ(RFMPathText::deletingLastPathComponent("/a/b"), "/a");
    EXPECT_EQ(RFMPathText::deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(RFMPathText::hostPath("/r", "/H/x"), "/r/H/x");
    EXPECT_EQ(RFMPathText::hostPath("/r", "H/x"), "/r/H/x");
    // A leading ~ counts as absolute, so no slash is put in between. The result /r~x is a
    // neighbour of /r and not inside it.
    EXPECT_EQ(RFMPathText::hostPath("/r", "~x"), "/r~x");
    EXPECT_TRUE(RFMPathText::isAbsolute("~x"));
    EXPECT_FALSE(RFMPathText::isAbsolute("x/"));
}

TEST(RFMPathText, DirectoryEntryCarriesNameAndLSN) {
    auto entry = RFMPathDescriptor::makeOS9DirEntry("readme", 0x600000);
    ASSERT_EQ(entry.size(), 32u);
    // The last character carries the high bit as the end mark: e is 0x65 and is stored as 0xE5.
    const std::vector<std::uint8_t> head{0x72, 0x65, 0x61, 0x64, 0x6D, 0xE5};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), entry.begin()));
    for (int i = 6; i < 29; ++i) {
        EXPECT_EQ(entry[i], 0) << i;
    }
    EXPECT_EQ(entry[29], 0x60);
    EXPECT_EQ(entry[30], 0x00);
    EXPECT_EQ(entry[31], 0x00);

    auto longName = RFMPathDescriptor::makeOS9DirEntry(std::string(40, 'a'), 0x1234567);
    // 40 characters are cut to the 29 that fit, and the end mark moves to the last one kept.
    EXPECT_EQ(longName[27], 'a');
    EXPECT_EQ(longName[28], 'a' | 0x80);
    EXPECT_EQ(longName[29], 0x23); // only the low 24 bits
    EXPECT_EQ(longName[31], 0x67);

    // An empty name has no last character to carry the end mark, so the 29 name bytes stay zero.
    auto empty = RFMPathDescriptor::makeOS9DirEntry("", 1);
    EXPECT_TRUE(std::all_of(empty.begin(), empty.begin() + 29, [](auto b) { return b == 0; }));
}

} // namespace
