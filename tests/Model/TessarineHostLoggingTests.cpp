/*
 * Checks how a host turns reported activity into log text and console lines, how that log is
 * capped, and how raw bytes and codes become readable text. Activity passes the detailed, frequent
 * and error flags first, has its control bytes escaped, and then lands in the log with a newline
 * and, for errors, on the console without one. The cap counts characters as a reader sees them, so
 * the trimming tests build on the counting rule. Cases that look at the log or the console start
 * from a fresh HostFixture, because both accumulate.
 */
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "Model/Engine/ByteDump.h"

namespace {

// Records the fields a host reports as changed, in order, for as long as the subscription member
// lives. The callback captures this, so a copied or moved counter would leave it writing into the
// old object.
struct ChangeCounter {
    explicit ChangeCounter(TessarineHost& host)
        : subscription(host.subscribe([this](TessarineHost::Field f) { changes.push_back(f); })) {}
    std::size_t count(TessarineHost::Field property) const {
        return static_cast<std::size_t>(std::count(changes.begin(), changes.end(), property));
    }
    // Has to stay declared before subscription: the vector is then built before a callback can
    // push into it, and is destroyed after the subscription has ended.
    std::vector<TessarineHost::Field> changes;
    TessarineHost::Subscription subscription;
};

} // namespace

TEST(TessarineHostLog, ReportActivityKeepsAndPrintsByItsFlags) {
    struct Case {
        bool detailed, frequent, error;
        bool kept, printed;
    };
    const Case cases[] = {
        {false, true, false, false, false}, // frequent, detailed logging off: dropped
        {false, true, true, true, true},    // errors always go in, and are printed
        {false, false, false, true, false}, // plain lines are kept, not printed
        {true, true, false, true, false},   // detailed logging lets frequent lines in
        {false, false, true, true, true},
    };
    for (const auto& c : cases) {
        HostFixture f;
        // Must come before reportActivity, since the flag decides whether a frequent line is taken
        // at the moment it is reported.
        f.host->setDetailedOpcodeLogging(c.detailed);
        f.host->reportActivity("READ drive 0", c.frequent, c.error);
        EXPECT_EQ(f.host->log(), c.kept ? "READ drive 0\n" : "") << c.detailed << c.frequent << c.error;
        EXPECT_EQ(f.env.console.lines.size(), c.printed ? 1u : 0u);
        if (c.printed) {
            EXPECT_EQ(f.env.console.lines[0], "READ drive 0");
        }
    }
}

// The log would be 23990 + 21 = 24011 characters. The marker takes 34 of the 24000 allowed, which
// leaves the last 23966: the new line with its newline (21) and 23945 of the old 'a's.
TEST(TessarineHostLog, TrimsToTheCapWithTheMarker) {
    HostFixture f;
    f.host->setLog(std::string(23990, 'a'));
    std::string line = "0123456789abcdefghij";
    f.host->appendLogLine(line);
    const std::string& log = f.host->log();
    EXPECT_EQ(log.size(), 24000u);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(log.rfind("... older log entries trimmed ...\n", 0), 0u);
    EXPECT_EQ(log.substr(log.size() - 21), line + "\n");
    EXPECT_EQ(log.substr(34, 23966 - 21), std::string(23966 - 21, 'a'));
}

TEST(TessarineHostLog, ExactlyTheCapIsNotTrimmedAndOneMoreIs) {
    std::string full(24000, 'x');
    EXPECT_EQ(TessarineHost::trimmedLog(full), full);
    // One character too many costs more than one: the marker needs room too, so 24001 characters
    // shrink to the marker plus the last 23966.
    std::string over = full + "y";
    auto trimmed = TessarineHost::trimmedLog(over);
    EXPECT_EQ(trimmed.size(), 24000u);
    EXPECT_EQ(trimmed.substr(0, 34), "... older log entries trimmed ...\n");
    EXPECT_EQ(trimmed.back(), 'y');
}

TEST(TessarineHostLog, CountsUserPerceivedCharacters) {
    // A carriage return and line feed together count as one character, which gives 3 here and not
    // 4.
    EXPECT_EQ(TessarineHost::characterCount("a\r\nb"), 3u);
    EXPECT_EQ(TessarineHost::characterCount("\xC3\xA9"), 1u);  // é, two bytes
    EXPECT_EQ(TessarineHost::characterCount("e\xCC\x81"), 1u); // e + combining accent
    EXPECT_EQ(TessarineHost::characterCount("\xFF\xFE"), 2u);  // stray bytes count one each
    // 24,000 characters of two bytes each stay untrimmed; the cut never splits a character.
    std::string wide;
    for (int i = 0; i < 24000; ++i) {
        wide += "\xC3\xA9";
    }
    EXPECT_EQ(TessarineHost::trimmedLog(wide), wide);
    // This makes 24002 characters, as the line break counts once. The byte right after the 34-byte
    // marker must start a whole two-byte character; a cut counted in bytes could land in the
    // middle of one.
    auto trimmed = TessarineHost::trimmedLog(wide + "\r\n\xC3\xA9");
    EXPECT_EQ(TessarineHost::characterCount(trimmed), 24000u);
    EXPECT_EQ(trimmed.substr(34, 2), "\xC3\xA9");
}

TEST(TessarineHostLog, SameTextDoesNotNotify) {
    HostFixture f;
    ChangeCounter counter(*f.host);
    f.host->setLog("line\n");
    f.host->setLog("line\n");
    EXPECT_EQ(counter.count(TessarineHost::Field::log), 1u);
    // The flag is already off on a new host, so setting it to false is no change. The frequent
    // line reported below is dropped for the same reason.
    f.host->setDetailedOpcodeLogging(false);
    EXPECT_EQ(counter.count(TessarineHost::Field::detailedOpcodeLogging), 0u);
    // A dropped frequent line touches nothing.
    f.host->reportActivity("frequent", true, false);
    EXPECT_EQ(counter.count(TessarineHost::Field::log), 1u);
}

TEST(ByteDump, LinesAsTheTransportsPrintThem) {
    Bytes ok{0x4F, 0x4B, 0x0D};
    // The hex column is padded to 40 characters so the text column lines up: "4f4b 0d" takes 7,
    // hence 33 spaces. The unprintable 0x0D shows as a dot.
    EXPECT_EQ(dumpLines(ok, "->"), std::vector<std::string>{"->4f4b 0d" + std::string(33, ' ') + "OK."});
    EXPECT_TRUE(dumpLines({}, "->").empty());

    Bytes sixteen(16);
    for (int i = 0; i < 16; ++i) {
        sixteen[i] = static_cast<std::uint8_t>(0x41 + i);
    }
    auto one = dumpLines(sixteen, "<-");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], "<-4142 4344 4546 4748 494a 4b4c 4d4e 4f50 ABCDEFGHIJKLMNOP");

    // A line holds 16 bytes, so the 17th opens a second one. Its "7f" takes 2 of the 40 hex
    // columns and leaves 38 spaces.
    Bytes seventeen = sixteen;
    seventeen.push_back(0x7F);
    auto two = dumpLines(seventeen, "<-");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1], "<-7f" + std::string(38, ' ') + ".");

    CapturingConsole console;
    dump(seventeen, "->", console);
    EXPECT_EQ(console.lines.size(), 2u);
}

// Several codes share a name, such as 0x0E and 0x24. A code without a name falls back to uppercase
// hex, so decimal 45 reads "0x2D".
TEST(TessarineHostDisplayNames, StatusCodeNames) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0x00, "SS.Opt"},    {0x0E, "SS.DevNm"}, {0x17, "SS.RFM"},  {0x18, "SS.RFM"},   {0x1A, "SS.FSig"},
        {0x1F, "SS.DirEnt"}, {0x24, "SS.DevNm"}, {0x25, "SS.FD"},   {0x26, "SS.Ticks"}, {0x27, "SS.Lock"},
        {0x29, "SS.Open"},   {0x2A, "SS.Close"}, {0x2C, "SS.FSig"}, {45, "0x2D"},       {0xFF, "0xFF"},
    };
    for (auto [code, name] : cases) {
        EXPECT_EQ(TessarineHost::ssCodeName(code), name) << code;
    }
    EXPECT_EQ(TessarineHost::statusCodeDisplayName(0x24), "SS.DevNm");
}

// Fast writes cover 0x80 to 0x8E and 0x91 to 0x9E; the neighbours 0x8F, 0x90 and 0x9F pin the
// edges. The hex fallback is not padded, so 0x05 gives "0x5".
TEST(TessarineHostDisplayNames, OperationNames) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "Idle"},
        {0x01, "OP_NAMEOBJMOUNT"},
        {0x02, "OP_NAMEOBJCREATE"},
        {0xD2, "OP_READEX"},
        {0xF8, "OP_RESET3"},
        {0xFE, "OP_RESET2"},
        {0xFF, "OP_RESET"},
        {0x80, "OP_FASTWRITE"},
        {0x8E, "OP_FASTWRITE"},
        {0x91, "OP_FASTWRITE"},
        {0x9E, "OP_FASTWRITE"},
        {0x8F, "0x8F"},
        {0x90, "0x90"},
        {0x9F, "0x9F"},
        {0x05, "0x5"},
        {0xD6, "OP_RFM"},
    };
    for (auto [code, name] : cases) {
        EXPECT_EQ(TessarineHost::opCodeDisplayName(code), name) << int(code);
    }
}

TEST(TessarineHostLog, ControlBytesFromTheGuestAreEscapedOnOneLine) {
    const struct {
        std::string text, logged;
    } cases[] = {
        {"plain name", "plain name"},
        {"name\r\nforged line", "name\\x0D\\x0Aforged line"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"tab\tand\x7F", "tab\\x09and\\x7F"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // other bytes pass
    };
    for (const auto& c : cases) {
        HostFixture f;
        // Reported as an error so that the same text reaches both the log and the console, where a
        // raw line break would have shown up as a second line.
        f.host->reportActivity("RFM open " + c.text, false, true);
        EXPECT_EQ(f.host->log(), "RFM open " + c.logged + "\n");
        ASSERT_EQ(f.env.console.lines.size(), 1u);
        EXPECT_EQ(f.env.console.lines[0], "RFM open " + c.logged);
    }
}
