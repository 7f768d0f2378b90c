/*
 * Checks the translation between a Telnet connection and the plain bytes of a guest. Decoding
 * splits received bytes into payload and negotiation replies, and the codec object keeps its state
 * between calls, so sequences may be cut anywhere and refusals are remembered. Encoding is a
 * static function that needs no such state.
 */
#include <gtest/gtest.h>

#include <string>

#include "Model/VirtualSerial/TelnetCodec.h"

namespace {

constexpr std::uint8_t IAC = 255, DO = 253, DONT = 254, WILL = 251, WONT = 252, SB = 250, SE = 240, NOP = 241;

TEST(TelnetCodec, InitialNegotiationIsTheTwelveOpeningBytes) {
    // Read with the constants above, these are WILL 1, WILL 3, DO 3 and DONT 34, each led by IAC.
    const Bytes expected{0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFE, 0x22};
    EXPECT_EQ(Bytes(TelnetCodec::initialNegotiation.begin(), TelnetCodec::initialNegotiation.end()),
              expected);
}

struct PayloadCase {
    // Becomes the end of the generated test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    Bytes received;
    Bytes payload;
};

class TelnetCodecPayload : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(TelnetCodecPayload, ReachesTheGuestAsExpected) {
    TelnetCodec codec;
    const auto decoded = codec.decode(GetParam().received);
    EXPECT_EQ(decoded.payload, GetParam().payload);
    // Holds for the whole table, so a case with a DO or WILL that gets refused does not belong in
    // it.
    EXPECT_TRUE(decoded.replies.empty());
}

// After a CR, one LF or NUL is dropped, even with a command in between; any other byte ends that
// wait, as crThenLetter shows. In crcrlf the second CR is kept and then swallows the LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetCodecPayload,
    ::testing::Values(PayloadCase{"plain", {'h', 'i'}, {'h', 'i'}},
                      PayloadCase{"crlf", {'A', 0x0D, 0x0A, 'B'}, {'A', 0x0D, 'B'}},
                      PayloadCase{"crnul", {'A', 0x0D, 0x00, 'B'}, {'A', 0x0D, 'B'}},
                      PayloadCase{"crCommandLf", {'A', 0x0D, IAC, NOP, 0x0A, 'B'}, {'A', 0x0D, 'B'}},
                      PayloadCase{"crcrlf", {0x0D, 0x0D, 0x0A}, {0x0D, 0x0D}},
                      PayloadCase{"lfAlone", {'A', 0x0A, 'B'}, {'A', 0x0A, 'B'}},
                      PayloadCase{"nulAlone", {0x00}, {0x00}},
                      PayloadCase{"crThenLetter", {0x0D, 'x', 0x0A}, {0x0D, 'x', 0x0A}},
                      PayloadCase{"escapedIAC", {IAC, IAC}, {0xFF}},
                      PayloadCase{"subnegotiation", {'a', IAC, SB, 24, 1, IAC, SE, 'b'}, {'a', 'b'}},
                      PayloadCase{
                          "escapedIACInsideSubnegotiation", {IAC, SB, 24, IAC, IAC, 7, IAC, SE, 'z'}, {'z'}},
                      PayloadCase{"straySE", {IAC, SE, 'q'}, {'q'}},
                      PayloadCase{"wontAndDont", {IAC, WONT, 1, IAC, DONT, 3, 'k'}, {'k'}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCodec, AcceptedOptionsGetNoReply) {
    TelnetCodec codec;
    // These options match the opening bytes: WILL 1 and WILL 3 invite the DOs, and DO 3 invites
    // the WILL. They are answers, so replying again would be needless.
    EXPECT_TRUE(codec.decode(Bytes{IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3}).replies.empty());
}

TEST(TelnetCodec, RefusesOtherOptionsOncePerConnection) {
    TelnetCodec codec;
    // DO is refused with WONT and WILL with DONT, and the letter between the commands still
    // arrives as payload.
    auto first = codec.decode(Bytes{IAC, DO, 24, 'x', IAC, WILL, 31});
    EXPECT_EQ(first.replies, (Bytes{IAC, WONT, 24, IAC, DONT, 31}));
    EXPECT_EQ(first.payload, Bytes{'x'});
    auto again = codec.decode(Bytes{IAC, DO, 24, IAC, WILL, 31});
    EXPECT_TRUE(again.replies.empty());
    // A refused DO does not make the same WILL refused, and the other way round.
    EXPECT_EQ(codec.decode(Bytes{IAC, WILL, 24}).replies, (Bytes{IAC, DONT, 24}));
    EXPECT_EQ(codec.decode(Bytes{IAC, DO, 31}).replies, (Bytes{IAC, WONT, 31}));
    // WILL ECHO is refused (the host echoes; the peer should not).
    EXPECT_EQ(codec.decode(Bytes{IAC, WILL, 1}).replies, (Bytes{IAC, DONT, 1}));
}

// One codec runs through all the steps, so their order matters: each pair or group leaves a
// sequence open that the next call finishes.
TEST(TelnetCodec, SequencesSplitAcrossChunksCombine) {
    TelnetCodec codec;
    EXPECT_EQ(codec.decode(Bytes{'a', IAC}).payload, Bytes{'a'});
    EXPECT_EQ(codec.decode(Bytes{IAC, 'b'}).payload, (Bytes{0xFF, 'b'}));
    EXPECT_TRUE(codec.decode(Bytes{IAC}).payload.empty());
    EXPECT_TRUE(codec.decode(Bytes{DO}).replies.empty());
    EXPECT_EQ(codec.decode(Bytes{24}).replies, (Bytes{IAC, WONT, 24}));
    // The CR is delivered at once, not held back until the next byte is known; the LF is then
    // dropped when it opens the next chunk.
    EXPECT_EQ(codec.decode(Bytes{'A', 0x0D}).payload, (Bytes{'A', 0x0D}));
    EXPECT_EQ(codec.decode(Bytes{0x0A, 'B'}).payload, Bytes{'B'});
    EXPECT_TRUE(codec.decode(Bytes{IAC, SB, 24}).payload.empty());
    EXPECT_TRUE(codec.decode(Bytes{IAC}).payload.empty());
    EXPECT_EQ(codec.decode(Bytes{SE, 'c'}).payload, Bytes{'c'});
}

TEST(TelnetCodec, EncodeDoublesOnlyIAC) {
    EXPECT_EQ(TelnetCodec::encode(Bytes{0xFF}), (Bytes{0xFF, 0xFF}));
    // CR LF passes unchanged and 0xFE is not doubled, although it is a command code after IAC.
    EXPECT_EQ(TelnetCodec::encode(Bytes{'a', 0x0D, 0x0A, 0xFF, 0xFE, 0x00}),
              (Bytes{'a', 0x0D, 0x0A, 0xFF, 0xFF, 0xFE, 0x00}));
    EXPECT_TRUE(TelnetCodec::encode(Bytes{}).empty());
}

} // namespace
