/*
 * Feeds chunks of bytes to the MIDI parser and compares the whole messages it hands to its
 * callback. Each table case starts with a fresh parser and makes one append() call per chunk, so a
 * case with several chunks checks what the parser keeps between calls. The tests after the table
 * look at that kept state directly, after a reset and after a callback that throws.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Model/MIDI/MIDIStreamParser.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct ParserCase {
    std::string name;
    std::vector<Bytes> chunks; // each chunk is one append() call
    std::vector<Bytes> expected;
};

// gtest finds this overload through the argument's namespace and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const ParserCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the parser by reference, so a later call goes on from the state this one leaves. Each
// message is copied inside the callback, so the result does not depend on how long the bytes
// behind it stay valid.
std::vector<Bytes> feed(MIDIStreamParser& parser, const std::vector<Bytes>& chunks) {
    std::vector<Bytes> emitted;
    for (const auto& chunk : chunks) {
        parser.append(chunk, [&](MIDIStreamParser::Message m) { emitted.emplace_back(m.begin(), m.end()); });
    }
    return emitted;
}

class ParserTable : public testing::TestWithParam<ParserCase> {};

TEST_P(ParserTable, EmitsWholeMessages) {
    MIDIStreamParser parser;
    EXPECT_EQ(feed(parser, GetParam().chunks), GetParam().expected);
}

// Under running status, data without a status byte reuses the last channel status: 90 3C 64 3C 00
// gives 90 3C 64 and then 90 3C 00. A real-time byte goes out ahead of the message it interrupts,
// but inside a SysEx it stays part of the data. The lambda at the end turns case names into test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserTable,
    testing::Values(
        ParserCase{"NoteOnSplitAcrossCalls", {{0x90, 0x3C}, {0x64}}, {{0x90, 0x3C, 0x64}}},
        ParserCase{
            "RunningStatus", {{0x90, 0x3C, 0x64, 0x3C, 0x00}}, {{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x00}}},
        ParserCase{"StrayDataBeforeAnyStatusDropped", {{0x3C, 0x64, 0xC0, 0x05}}, {{0xC0, 0x05}}},
        ParserCase{"RealTimeInsideChannelMessage", {{0x90, 0x3C, 0xF8, 0x64}}, {{0xF8}, {0x90, 0x3C, 0x64}}},
        ParserCase{
            "RealTimeInsideSysExJoinsIt", {{0xF0, 0x7E, 0xF8, 0x09, 0xF7}}, {{0xF0, 0x7E, 0xF8, 0x09, 0xF7}}},
        ParserCase{"SysExAcrossCallsAndStatusBytesInside",
                   {{0xF0, 0x43}, {0x90, 0x10}, {0xF7, 0x3C, 0x40}},
                   {{0xF0, 0x43, 0x90, 0x10, 0xF7}}},
        ParserCase{"RunningStatusSurvivesSysEx",
                   {{0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3E, 0x50}},
                   {{0x90, 0x3C, 0x64}, {0xF0, 0x01, 0xF7}, {0x90, 0x3E, 0x50}}},
        ParserCase{"SysExWithoutEndEmitsNothing", {{0xF0, 0x7E, 0x7F, 0x09, 0x01}}, {}},
        ParserCase{"SysExStartDropsPendingMessage", {{0x90, 0x3C, 0xF0, 0xF7}}, {{0xF0, 0xF7}}},
        ParserCase{"SystemCommonKeepsRunningStatus",
                   {{0x90, 0x3C, 0x64, 0xF1, 0x20, 0x40, 0x50}},
                   {{0x90, 0x3C, 0x64}, {0xF1, 0x20}, {0x90, 0x40, 0x50}}},
        ParserCase{"SongPositionHasTwoDataBytes",
                   {{0xF2, 0x01, 0x02, 0xF3, 0x05}},
                   {{0xF2, 0x01, 0x02}, {0xF3, 0x05}}},
        ParserCase{"TuneRequestAlone", {{0xF6}}, {{0xF6}}},
        ParserCase{"StrayEndOfExclusiveAlone", {{0xF7}}, {{0xF7}}},
        ParserCase{"UndefinedSystemCommonAlone", {{0xF4, 0xF5}}, {{0xF4}, {0xF5}}},
        ParserCase{"DataAfterSystemCommonWithoutRunningStatusDropped", {{0xF6, 0x10, 0x20}}, {{0xF6}}},
        ParserCase{
            "NewStatusAbandonsIncompleteMessage", {{0x90, 0x3C, 0xB0, 0x07, 0x7F}}, {{0xB0, 0x07, 0x7F}}},
        ParserCase{"ProgramChangeAndPitchBend",
                   {{0xC1, 0x05, 0x06, 0xE2, 0x00, 0x40}},
                   {{0xC1, 0x05}, {0xC1, 0x06}, {0xE2, 0x00, 0x40}}}),
    [](const testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

TEST(MIDIStreamParser, ExpectedDataCounts) {
    // Takes both ends of the channel ranges: two data bytes for 80 to BF and E0 to EF, one for C0
    // to DF. F0 counts as 0 because a SysEx runs until F7 and has no fixed length.
    const std::vector<std::pair<std::uint8_t, std::size_t>> table{
        {0x80, 2}, {0xBF, 2}, {0xC0, 1}, {0xDF, 1}, {0xE0, 2}, {0xEF, 2}, {0xF0, 0}, {0xF1, 1},
        {0xF2, 2}, {0xF3, 1}, {0xF4, 0}, {0xF5, 0}, {0xF6, 0}, {0xF7, 0}, {0xF8, 0}, {0xFF, 0}};
    for (auto [status, count] : table) {
        // The cast makes a failure print the status as a number; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(MIDIStreamParser::expectedDataCount(status), count) << int(status);
    }
}

TEST(MIDIStreamParser, ResetForgetsEverything) {
    MIDIStreamParser parser;
    // The first three bytes go out as a message and the second 3C stays behind under running
    // status, so the reset has something to forget.
    feed(parser, {{0x90, 0x3C, 0x64, 0x3C}});
    parser.reset();
    EXPECT_FALSE(parser.runningStatus());
    EXPECT_FALSE(parser.pendingStatus());
    EXPECT_TRUE(parser.pendingData().empty());
    // Had the waiting 3C survived the reset, this byte would complete 90 3C 40.
    EXPECT_EQ(feed(parser, {{0x40}}), std::vector<Bytes>{});

    feed(parser, {{0xF0, 0x01}});
    EXPECT_TRUE(parser.isGatheringSysEx());
    parser.reset();
    EXPECT_FALSE(parser.isGatheringSysEx());
    EXPECT_EQ(feed(parser, {{0x90, 0x3C, 0x64}}), (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
}

TEST(MIDIStreamParser, FailingEmitStopsAndDropsTheRestOfTheInput) {
    MIDIStreamParser parser;
    std::vector<Bytes> emitted;
    int calls = 0;
    auto failSecond = [&](MIDIStreamParser::Message m) {
        if (++calls == 2) {
            throw std::runtime_error("send failed");
        }
        emitted.emplace_back(m.begin(), m.end());
    };
    // Three note-ons under running status: 3C 64, 3E 64 and 40 64. The callback throws on the
    // second, and a count that stays at 2 shows that the third is not handed out.
    const Bytes input{0x90, 0x3C, 0x64, 0x3E, 0x64, 0x40, 0x64};
    EXPECT_THROW(parser.append(input, failSecond), std::runtime_error);
    EXPECT_EQ(emitted, (std::vector<Bytes>{{0x90, 0x3C, 0x64}}));
    EXPECT_EQ(calls, 2);

    // Only the failed message is lost: running status goes on with the next call.
    EXPECT_EQ(parser.runningStatus(), std::optional<std::uint8_t>(0x90));
    EXPECT_TRUE(parser.pendingData().empty());
    EXPECT_EQ(feed(parser, {{0x41, 0x50}}), (std::vector<Bytes>{{0x90, 0x41, 0x50}}));
}

TEST(MIDIStreamParser, FailingSysExEmitClearsTheSysEx) {
    MIDIStreamParser parser;
    auto fail = [](MIDIStreamParser::Message) { throw std::runtime_error("send failed"); };
    // The callback throws when F7 completes the message. If the parser were still gathering after
    // that, the next input would be added to a SysEx that is already over.
    const Bytes input{0xF0, 0x01, 0xF7, 0x02};
    EXPECT_THROW(parser.append(input, fail), std::runtime_error);
    EXPECT_FALSE(parser.isGatheringSysEx());
}

} // namespace
