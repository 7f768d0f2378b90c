#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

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

namespace {

// A slow model of a capped text: the marker flag and the text after it, changed by counting
// characters of prefixes (independent of the stream's pieces and running counts).
struct CappedModel {
    std::size_t limit;
    std::string marker;
    bool markerShown = false;
    std::string body;

    // The longest prefix of body that holds `characters` characters (prefix counts only grow at
    // code point starts, so a binary search over them finds it).
    std::size_t prefixEnd(std::size_t characters) const {
        std::vector<std::size_t> starts;
        for (std::size_t at = 0; at <= body.size(); ++at) {
            if (at == body.size() || (static_cast<unsigned char>(body[at]) & 0xC0) != 0x80) {
                starts.push_back(at);
            }
        }
        auto last = std::partition_point(starts.begin(), starts.end(), [&](std::size_t end) {
            return CappedText::countCharacters(std::string_view(body).substr(0, end)) <= characters;
        });
        return *(last - 1);
    }
    void append(const std::string& piece) {
        body += piece;
        const std::size_t markerCharacters = CappedText::countCharacters(marker);
        const std::size_t characters = CappedText::countCharacters(body);
        if (characters + (markerShown ? markerCharacters : 0) > limit) {
            body.erase(0, prefixEnd(characters - (limit - markerCharacters)));
            markerShown = true;
        }
    }
    void eraseLast(std::size_t count) {
        const std::size_t characters = CappedText::countCharacters(body);
        body.resize(count >= characters ? 0 : prefixEnd(characters - count));
    }
    std::string text() const { return (markerShown ? marker : std::string()) + body; }
};

} // namespace

// Appends, erases at the end and cuts in any order give the model's text; long runs without a line
// feed (cut into pieces inside the stream), output a byte at a time, and joining characters included.
TEST(CappedText, ErasesAndAppendsInAnyOrderMatchTheModel) {
    std::string longRun;
    for (int i = 0; i < 100; ++i) {
        longRun += "ab\xC3\xA9"; // 4 bytes: pieces of a long run must not split the two-byte letter
    }
    const std::vector<std::string> pieces = {
        "line of text\n", "x", "y", "\xCC\x81", "\r", "\n", "\xE2\x80\x8D", "\xF0\x9F\x91\x8D", longRun, "\t",
    };
    for (std::size_t limit : {std::size_t{12}, std::size_t{97}, std::size_t{600}}) {
        SCOPED_TRACE(limit);
        std::mt19937 random(static_cast<unsigned>(limit) + 7);
        CappedModel model{limit, limit == 600 ? "" : "[cut]\n", false, {}};
        CappedText stream(limit, model.marker);
        std::uint64_t erased = 0;
        for (int step = 0; step < 3000; ++step) {
            if (random() % 3 == 0) {
                const std::size_t count = 1 + random() % 3;
                const std::size_t before = model.body.size();
                model.eraseLast(count);
                EXPECT_EQ(stream.eraseLast(count), before - model.body.size());
                erased += before - model.body.size();
            } else {
                const std::string& piece = pieces[random() % pieces.size()];
                model.append(piece);
                stream.append(piece);
            }
            ASSERT_EQ(stream.view(), model.text()) << "step " << step;
            ASSERT_EQ(stream.markerShown(), model.markerShown);
            ASSERT_EQ(stream.characterCount(),
                      (model.markerShown ? CappedText::countCharacters(model.marker) : 0) +
                          CappedText::countCharacters(model.body));
            ASSERT_EQ(stream.erasedBytes(), erased);
        }
    }
}

TEST(CappedText, EraseNeverRemovesTheMarker) {
    CappedText text(6, "~");
    text.append("abcdefgh");
    EXPECT_EQ(text.text(), "~defgh");
    EXPECT_EQ(text.eraseLast(2), 2u);
    EXPECT_EQ(text.text(), "~def");
    EXPECT_EQ(text.eraseLast(10), 3u);
    EXPECT_EQ(text.text(), "~");
    EXPECT_EQ(text.eraseLast(1), 0u);
    text.append("e\xCC\x81");
    EXPECT_EQ(text.eraseLast(1), 3u) << "a letter and its combining mark go together";
    EXPECT_EQ(text.erasedBytes(), 8u);
    EXPECT_EQ(text.appendedBytes(), 11u);
}
