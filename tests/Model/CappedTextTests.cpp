#include <gtest/gtest.h>

#include <random>

#include "Model/Engine/CappedText.h"

namespace {

struct StreamTotals {
    std::uint64_t appended, trimmed, assignments;
    bool operator==(const StreamTotals&) const = default;
};

StreamTotals totals(const CappedText& text) {
    return {text.appendedBytes(), text.trimmedBytes(), text.assignments()};
}

} // namespace

// Appending piece by piece gives the text that cutting the whole text at once gives, including
// pieces that join the character before them (combining marks, LF after CR, after a zero-width join).
TEST(CappedText, AppendsCutLikeTheWholeText) {
    const std::vector<std::string> pieces = {
        "line of text\n", "\xC3\xA9t\xC3\xA9\n", "e",    "\xCC\x81", "\r",           "\n", "\xF0\x9F\x91\x8D",
        "\xE2\x80\x8D",   "\xF0\x9F\x91\x8D",    "\xFF", "x\r\ny\n", "\xEF\xB8\x8F",
    };
    for (std::size_t limit : {std::size_t{12}, std::size_t{40}, std::size_t{97}}) {
        SCOPED_TRACE(limit);
        std::mt19937 random(static_cast<unsigned>(limit));
        CappedText stream(limit, "[cut]\n");
        for (int step = 0; step < 2000; ++step) {
            const std::string& piece = pieces[random() % pieces.size()];
            CappedText whole(limit, "[cut]\n");
            whole.assign(stream.text() + piece);
            stream.append(piece);
            ASSERT_EQ(stream.text(), whole.text()) << "step " << step;
            ASSERT_EQ(stream.characterCount(), CappedText::countCharacters(stream.text()));
            ASSERT_LE(stream.characterCount(), limit);
        }
    }
}

TEST(CappedText, RunningTotalsDescribeAppendsAndTrims) {
    CappedText text(10, "~\n");
    struct Step {
        const char* append;
        const char* expected;
        StreamTotals after;
    };
    const Step steps[] = {
        {"abcd\n", "abcd\n", {5, 0, 0}},
        {"efgh\n", "abcd\nefgh\n", {10, 0, 0}},
        {"ij\n", "~\nefgh\nij\n", {13, 5, 0}}, // 13 characters: 5 cut to make room for the marker
        {"k\n", "~\ngh\nij\nk\n", {15, 7, 0}}, // the old marker is replaced, not kept
    };
    for (const auto& step : steps) {
        text.append(step.append);
        EXPECT_EQ(text.text(), step.expected) << step.append;
        EXPECT_EQ(totals(text), step.after) << step.append;
        EXPECT_EQ(text.characterCount(), CappedText::countCharacters(text.text()));
    }
    text.assign("new\n");
    EXPECT_EQ(text.text(), "new\n");
    EXPECT_FALSE(text.markerShown());
    EXPECT_EQ(totals(text), (StreamTotals{15, 7, 1}));
}
