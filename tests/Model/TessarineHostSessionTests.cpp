/*
 * Drives a host with raw guest bytes and checks how it splits them into operations and what it
 * leaves behind. Each session test builds its own HostFixture, passes bytes through send, then
 * reads the delegate's recorded replies and completions, the console lines and the host's own
 * state. Bytes of an unfinished operation stay in the host between sends, so several tests split
 * one operation over two calls or pack several into one. The last two tests call static path
 * helpers and need no fixture.
 */
#include <gtest/gtest.h>

#include "HostTestSupport.h"

namespace {

// The host answers OP_TSINIT with 0xFF; sending it after other bytes shows that those bytes were
// taken as whole operations and the next byte was read as an operation code.
const Bytes tsInit{0x5A, 0x00};

} // namespace

TEST(TessarineHostSession, TSInitAnswersFFAndKeepsTheCapabilityByte) {
    HostFixture f;
    f.send({0x5A, 0x01});
    EXPECT_EQ(f.delegate.replies, (std::vector<Bytes>{{0xFF}}));
    EXPECT_EQ(f.host->guestCapabilityByte(), 0x01);
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    EXPECT_TRUE(f.delegate.completions.empty());
    EXPECT_TRUE(f.host->log().empty());
}

// The operation code alone leaves the host off the disk change boundary with nothing sent. The
// reply comes only once the second byte arrives in a later send.
TEST(TessarineHostSession, TSInitWaitsForItsCapabilityByte) {
    HostFixture f;
    f.send({0x5A});
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
    f.send({0x07});
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
    EXPECT_EQ(f.host->guestCapabilityByte(), 0x07);
}

TEST(TessarineHostSession, TimeAnswersTheLocalCalendarFields) {
    HostFixture f;
    f.env.clock.setLocalFields({2026, 3, 7, 9, 5, 0, 6});
    f.send({0x23});
    // The year travels as an offset from 1900: 2026 - 1900 = 126 = 0x7E. The seventh clock field,
    // 6, is not part of the six-byte reply.
    EXPECT_EQ(f.delegate.replies, (std::vector<Bytes>{{0x7E, 0x03, 0x07, 0x09, 0x05, 0x00}}));
    EXPECT_EQ(f.host->log(), "OP_TIME -> 2026/3/7 9:05:00\n");
    EXPECT_FALSE(f.host->detailedOpcodeLogging());
    EXPECT_EQ(f.env.console.lines, (std::vector<std::string>{"OP_TIME -> 2026/3/7 9:05:00"}));
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x23}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

// The year byte is clamped, not wrapped: 2300 - 1900 = 400 is sent as 255, and 1850 - 1900 = -50
// as 0. The log still shows the real year.
TEST(TessarineHostSession, TimeOutsideTheYearByteSendsTheNearestYear) {
    HostFixture f;
    f.env.clock.setLocalFields({2300, 12, 31, 23, 59, 58, 0});
    f.send({0x23});
    f.env.clock.setLocalFields({1850, 1, 1, 0, 0, 0, 0});
    f.send({0x23});
    // Stops the test here if a reply is missing, because the next lines index into the vector.
    ASSERT_EQ(f.delegate.replies.size(), 2u);
    EXPECT_EQ(f.delegate.replies[0], (Bytes{255, 12, 31, 23, 59, 58}));
    EXPECT_EQ(f.delegate.replies[1], (Bytes{0, 1, 1, 0, 0, 0}));
    EXPECT_EQ(f.host->log(), "OP_TIME -> 2300/12/31 23:59:58\nOP_TIME -> 1850/1/1 0:00:00\n");
}

TEST(TessarineHostSession, InitZeroesTheStatisticsAndTermKeepsThem) {
    HostFixture f;
    f.host->setStatistics(TessarineStatistics{0x52, 1, 7, 3, 2, 1, 1, 2, 3, 0, 0, 0, false, 66, 50});
    f.send({0x54});
    EXPECT_EQ(f.host->statistics().readCount, 3);
    EXPECT_EQ(f.host->statistics().lastOpCode, 0x54);
    f.send({0x49});
    // Equality with a fresh record means the last operation code is back at its default too, so
    // 0x49 does not remain in it.
    EXPECT_EQ(f.host->statistics(), TessarineStatistics{});
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_EQ(f.host->log(), "OP_TERM\nOP_INIT\n");
    // Between the two, the remote file manager reports its own reset.
    ASSERT_FALSE(f.env.console.lines.empty());
    EXPECT_EQ(f.env.console.lines.front(), "OP_TERM");
    EXPECT_EQ(f.env.console.lines.back(), "OP_INIT");
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x54, 0x49}));
}

TEST(TessarineHostSession, NopEndsTheTransactionQuietly) {
    HostFixture f;
    f.send({0x00, 0x00});
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_TRUE(f.host->log().empty());
    EXPECT_TRUE(f.env.console.lines.empty());
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x00, 0x00}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

// The parameter is the operation code that requests the reset.
class TessarineHostReset : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(TessarineHostReset, ResetsTheSessionAndStartsTheLogOver) {
    HostFixture f;
    for (int i = 0; i < 50; ++i) {
        f.host->appendLogLine("line " + std::to_string(i));
    }
    f.host->setStatistics(TessarineStatistics{0x52, 1, 7, 3, 2, 1, 1, 2, 3, 0, 0, 0, false, 66, 50});
    f.send({0x5A, 0x03});
    f.send({0x85, 0x20}); // a fast write on channel 5
    // The setup's TSINIT has already put 0xFF in the replies, so the recordings are emptied to
    // leave only what the reset causes.
    f.delegate.replies.clear();
    f.delegate.completions.clear();

    f.send({GetParam()});
    EXPECT_EQ(f.host->log(), "OP_RESET\n");
    ASSERT_FALSE(f.env.console.lines.empty());
    EXPECT_EQ(f.env.console.lines.back(), "OP_RESET");
    EXPECT_EQ(f.host->statistics(), TessarineStatistics{});
    EXPECT_EQ(f.host->guestCapabilityByte(), 0);
    EXPECT_EQ(f.host->fastwriteChannel(), 0);
    // Whichever code was sent, the host records and reports 0xFF: 0xFE and 0xF8 do not show up as
    // themselves.
    EXPECT_EQ(f.host->currentTransaction(), 0xFF);
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0xFF}));
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

INSTANTIATE_TEST_SUITE_P(AllThreeCodes, TessarineHostReset, ::testing::Values(0xFF, 0xFE, 0xF8));

TEST(TessarineHostSession, ResetDropsTheBytesBufferedBehindIt) {
    HostFixture f;
    Bytes block{0xFF};
    block.insert(block.end(), tsInit.begin(), tsInit.end());
    // The block is FF 5A 00 in a single send. Had the bytes after the reset been served, a 0xFF
    // reply would appear.
    f.send(block);
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_TRUE(f.host->serialBuffer().empty());
    f.send(tsInit);
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
    EXPECT_EQ(f.host->log(), "OP_RESET\n");
}

TEST(TessarineHostSession, WireBugWaitsForItsTwentyFourBytesAndConsumesThemUnread) {
    HostFixture f;
    Bytes start{0x42};
    // The filler is the TSINIT code, so a host that read these bytes as operations would reply.
    start.resize(11, 0x5A); // the operation byte and only 10 more
    f.send(start);
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_EQ(f.host->serialBuffer().size(), 11u);

    // Together with the earlier ten this makes 23. The filler 0x23 is the time operation's code,
    // which would leave a reply and a log line if it were served.
    Bytes rest(13, 0x23); // completes the 23 bytes after the operation byte
    rest.insert(rest.end(), tsInit.begin(), tsInit.end());
    f.send(rest);
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
    // TSINIT reports no completion, so only 0x42 is listed although both operations ran.
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x42}));
    EXPECT_TRUE(f.host->log().empty());
    EXPECT_TRUE(f.host->serialBuffer().empty());
}

TEST(TessarineHostSession, NameDecoding) {
    struct Case {
        Bytes bytes;
        std::int64_t length;
        std::optional<std::string> name;
    };
    // Clearing bit 7 turns 0xC1 into 0x41 ('A') and 0xE2 into 0x62 ('b'). The control character
    // check applies to the cleared value, which is why 0xFF and 0x8D are refused.
    const Case cases[] = {
        {{'g', 'a', 'm', 'e', 's', '.', 'd', 's', 'k'}, 9, "games.dsk"},
        {{0xC1, 0xE2, 'c'}, 3, "Abc"},       // bit 7 is cleared
        {{'a', 'b', 'c', 'd'}, 2, "ab"},     // only `length` bytes count
        {{'a', 0x0D, 'b'}, 3, std::nullopt}, // carriage return
        {{'a', 0x7F}, 2, std::nullopt},      // DEL
        {{'a', 0xFF}, 2, std::nullopt},      // DEL once bit 7 is cleared
        {{'a', 0x8D}, 2, std::nullopt},      // CR once bit 7 is cleared
        {{'a', 'b'}, 0, std::nullopt},
        {{'a', 'b'}, -1, std::nullopt},
        {{'a', 'b'}, 3, std::nullopt}, // fewer bytes than the length
        {{' '}, 1, " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TessarineHost::decodedNameObjectPath(c.bytes, c.length), c.name)
            << testing::PrintToString(c.bytes);
    }
}

TEST(TessarineHostSession, NamesThatLeaveTheirFolderAreRecognized) {
    // What counts is whether the path climbs above its start at some point: "a/../games.dsk" goes
    // down and back up, while "a/../../x" goes one level too far. Only a component that is exactly
    // ".." climbs, so "..." and "..x" are ordinary names.
    const std::pair<const char*, bool> cases[] = {
        {"games.dsk", true},    {"disks/games.dsk", true}, {"./games.dsk", true}, {"a/../games.dsk", true},
        {"/etc/passwd", false}, {"../x", false},           {"a/../../x", false},  {"..", false},
        {"./..", false},        {"a/./../..", false},      {"...", true},         {"..x", true},
    };
    for (const auto& [name, inside] : cases) {
        EXPECT_EQ(TessarineHost::nameObjectPathStaysInside(name), inside) << name;
    }
}
