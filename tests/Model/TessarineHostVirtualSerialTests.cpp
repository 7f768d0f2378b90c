/*
 * Feeds the host the bytes a guest would send and checks the replies, the log and the state of
 * channels, windows and bridges. Text written to a channel gathers in its line editor until a CR
 * runs it as a command; the reply waits in the channel's input, polls announce it and block reads
 * fetch it. A successful command also queues a close of its channel, which a poll reports once the
 * bytes are read. A bridged channel skips the editor and passes its bytes to a peer held in
 * memory. Lamp times pass when a test advances the scheduler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "FakeVirtualSerialTCPNetwork.h"
#include "HeldImageLoader.h"
#include "HostTestSupport.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "TemporaryFolder.h"

namespace {

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The guest's block write of text on a channel.
Bytes writeFrame(std::uint8_t channel, std::string_view text) {
    // The count byte wraps: 256 characters give 0, which the host reads as 256. Longer text would
    // announce too few bytes and the rest would be read as new frames, so long input is sent in
    // pieces.
    Bytes frame{0x64, channel, static_cast<std::uint8_t>(text.size())};
    for (char c : text) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    return frame;
}

// A host whose channel bridges reach peers held in memory.
struct SerialFixture : HostFixture {
    std::shared_ptr<FakeVirtualSerialTCPNetwork> network;

    SerialFixture() : SerialFixture(std::make_shared<FakeVirtualSerialTCPNetwork>()) {}
    explicit SerialFixture(std::shared_ptr<FakeVirtualSerialTCPNetwork> fake)
        : HostFixture(fake), network(std::move(fake)) {}

    // The guest opens the channel and types the line, ending it with CR.
    void type(std::uint8_t channel, std::string_view line) {
        // Opening a channel that is already open leaves its queued bytes alone, so a test can type
        // several lines in a row.
        send({0x45, channel});
        send(writeFrame(channel, std::string(line) + "\r"));
    }
    // One poll; its two reply bytes.
    Bytes poll() {
        delegate.replies.clear();
        send({0x43});
        return delegate.allBytes();
    }
    Bytes readBlock(std::uint8_t channel, std::uint8_t countByte) {
        delegate.replies.clear();
        send({0x63, channel, countByte});
        return delegate.allBytes();
    }
    // Bridges the channel to a new peer, which records what the host does with its connection,
    // and the guest opens the channel.
    std::shared_ptr<FakeVirtualSerialTCPSocket>
    bridge(std::uint8_t channel, const std::string& peer = "example.org", std::uint16_t port = 23) {
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(host->virtualSerial().connectVirtualSerialTCP(channel, peer, port));
        send({0x45, channel});
        return network->sockets.back();
    }
    // The line the channel's command line holds, as it runs at a CR typed now ("" when nothing
    // runs). A line that runs may queue its reply on the channel.
    std::string lineAtCarriageReturn(std::uint8_t channel) {
        // Cutting the log at its old length keeps an earlier command on the same channel from
        // being matched. The CR goes out as a single-byte write, which reaches the editor even
        // when the channel is closed.
        const std::size_t logged = host->log().size();
        send({0xC3, channel, 0x0D});
        const std::string added = host->log().substr(logged);
        const std::string marker = "VSerial(" + std::to_string(channel) + ") command: ";
        const auto start = added.find(marker);
        if (start == std::string::npos) {
            return "";
        }
        const auto end = added.find('\n', start);
        return added.substr(start + marker.size(), end - start - marker.size());
    }
    Bytes input(std::uint8_t channel) const {
        auto found = host->virtualSerial().virtualSerialInput().find(channel);
        return found == host->virtualSerial().virtualSerialInput().end() ? Bytes{} : found->second;
    }
    // The guest reads every byte waiting on the channel.
    void drain(std::uint8_t channel) {
        // Meant for plain channel numbers. Once window 0x83 has had input, a read of 0x43 takes
        // from the window, so bytes queued on plain channel 0x43 would not go down and the loop
        // would not end.
        while (!input(channel).empty()) {
            readBlock(channel, 0x00);
        }
    }
};

} // namespace

TEST(TessarineHostVirtualSerial, SuccessfulCommandRepliesThenClosesItsChannel) {
    SerialFixture f;
    // A lone CR runs nothing; the call is here to open channel 3, so that closing it has a visible
    // effect.
    f.type(3, "");
    f.type(2, "ts port close 3");
    const std::string reply = "OK command successful\n\rPort #3 closed.\r\n";
    ASSERT_EQ(reply.size(), 40u);
    // Three or more waiting bytes are announced, not handed over: 0x11 plus the channel (0x11 + 2
    // = 0x13), then the count, 0x28 for 40.
    EXPECT_EQ(f.poll(), (Bytes{0x13, 0x28}));
    EXPECT_EQ(f.readBlock(0x02, 0x28), bytesOf(reply));
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(2));
    f.send(writeFrame(2, "ts por")); // half a line, forgotten when the channel retires
    // The close is reported once the reply has been read, and the report itself retires the
    // channel: its open mark, input entry and half-typed line go together.
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x02}));
    EXPECT_FALSE(f.host->virtualSerial().openVirtualSerialChannels().count(2));
    EXPECT_FALSE(f.host->virtualSerial().openVirtualSerialChannels().count(3));
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialInput().count(2));
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));
    EXPECT_EQ(f.lineAtCarriageReturn(2), "");
    EXPECT_NE(f.host->log().find("VSerial(2) command: ts port close 3\n"), std::string::npos);
    EXPECT_NE(std::find(f.env.console.lines.begin(), f.env.console.lines.end(),
                        "VSerial(2) command: ts port close 3"),
              f.env.console.lines.end());
}

TEST(TessarineHostVirtualSerial, ADeferredReplyGoesOnlyToTheGuestSessionThatAskedForIt) {
    TemporaryFolder folder;
    const std::string image = folder.write("big.dsk", Bytes(512, 0x5A));
    struct Case {
        const char* name;
        std::function<void(SerialFixture&)> between; // while the image is being read
        bool answered;
    };
    const std::vector<Case> cases = {
        {"same session", [](SerialFixture&) {}, true},
        {"guest reset", [](SerialFixture& f) { f.send({TessarineHost::OPRESET}); }, false},
        {"connection ended", [](SerialFixture& f) { f.host->resetWireFramingAfterDisconnect(); }, false},
        {"profile switch", [](SerialFixture& f) { f.host->loadProfileDrives({}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialFixture f;
        auto loader = std::make_shared<HeldImageLoader>();
        // The held loader keeps the read unfinished until finishReads, which leaves room to change
        // the session between the command and its reply. The host is rebuilt because the loader is
        // handed over in its environment.
        f.rebuildHost([&](TessarineHostEnvironment& environment) { environment.imageLoader = loader; });
        f.type(1, "ts disk insert 2 " + image);
        ASSERT_TRUE(loader->holdsReads());
        c.between(f);
        // The guest after the change opens the same channel again.
        f.send({0x45, 0x01});
        loader->finishReads();
        // The drive change happens either way.
        ASSERT_TRUE(f.host->firstDrive(2));
        EXPECT_EQ(f.host->firstDrive(2)->readSector(0, false).bytes[0], 0x5A);
        if (c.answered) {
            EXPECT_FALSE(f.input(1).empty());
            EXPECT_EQ(f.host->virtualSerial().pendingClosedVirtualSerialChannels().size(), 1u);
        } else {
            EXPECT_TRUE(f.input(1).empty());
            EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
            EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));
        }
    }
}

TEST(TessarineHostVirtualSerial, PendingClosesWaitForTheirBytesAndComeInOrder) {
    SerialFixture f;
    // A successful command closes its channel once the guest has read the reply.
    f.type(2, "ts port close 6");
    f.type(3, "ts port close 7");
    f.drain(3);
    const Bytes reply = f.input(2);
    ASSERT_EQ(reply.size(), 40u);
    // A poll that announces a count takes no bytes, so repeating it gives the same answer until a
    // block read fetches them.
    EXPECT_EQ(f.poll(), (Bytes{0x13, 0x28}));
    // Channel 3 waits behind channel 2 although nothing is queued for it.
    EXPECT_EQ(f.poll(), (Bytes{0x13, 0x28}));
    EXPECT_EQ(f.readBlock(0x02, 0x00), reply);
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x02}));
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x03}));
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));
}

TEST(TessarineHostVirtualSerial, FailedAndUnknownLinesLeaveTheChannelOpen) {
    SerialFixture f;
    // Channel numbers end at 14, and 15 gets the same message as text that is no number. These
    // FAIL replies end in a bare CR and, unlike the OK ones, queue no close.
    f.type(2, "ts port close 15");
    f.type(2, "hello there");
    // The editor drops tabs, so only a direct call can submit one: it does not end the word.
    f.host->textCommands().processVirtualSerialCommand("ts\tport show", 2);
    EXPECT_EQ(f.input(2), bytesOf("FAIL 010 Syntax error: non numeric port #\r"
                                  "FAIL 010 Unknown command 'hello there'\r"
                                  "FAIL 010 Unknown command 'ts\tport show'\r"));
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(2));
    EXPECT_NE(f.host->log().find("VSerial(2) command: hello there\n"), std::string::npos);
}

TEST(TessarineHostVirtualSerial, LineEditorBuildsTheSubmittedLine) {
    SerialFixture f;
    f.send({0x45, 0x05});
    // The editor is given "  ts porr", a backspace, then "t show", LF, tab and a space. The
    // backspace takes the second r, LF and tab are dropped and the outer spaces are trimmed, which
    // leaves "ts port show".
    Bytes typed = bytesOf("  ts porr");
    typed.push_back(0x08);
    for (auto b : bytesOf("t show\n\t ")) {
        typed.push_back(b);
    }
    typed.push_back(0x0D);
    // FASTWRITE on channel 5, one byte per frame.
    for (auto b : typed) {
        // The fast write carries the channel in its opcode: 0x80 + 5 = 0x85, followed by a single
        // data byte.
        f.send({0x85, b});
    }
    EXPECT_NE(f.host->log().find("VSerial(5) command: ts port show\n"), std::string::npos);
    EXPECT_EQ(f.host->virtualSerial().pendingClosedVirtualSerialChannels(), (std::vector<std::uint8_t>{5}));
    EXPECT_EQ(f.lineAtCarriageReturn(5), "");

    // A lone CR submits nothing and logs nothing; a DEL on an empty line stores an empty line.
    std::string log = f.host->log();
    f.send({0xC3, 0x06, 0x0D});
    f.send({0xC3, 0x07, 0x7F});
    EXPECT_EQ(f.host->log(), log + "OP_SERWRITE(ch=6, byte=0xd)\nOP_SERWRITE(ch=7, byte=0x7f)\n");
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialInput().count(6));
    EXPECT_EQ(f.lineAtCarriageReturn(7), "");
}

TEST(TessarineHostVirtualSerial, LatinBytesBecomeCharactersAndANonASCIIReplyQueuesNothing) {
    SerialFixture f;
    f.send({0x45, 0x02});
    // Bytes are read as Latin-1 and kept as UTF-8, so 0xE9 becomes C3 A9. The backspace sent next
    // removes the y and leaves two characters in three bytes.
    f.send({0x64, 0x02, 0x03, 'x', 0xE9, 'y'});
    f.send({0xC3, 0x02, 0x08});
    EXPECT_EQ(f.lineAtCarriageReturn(2), "x\xC3\xA9");
    // The refusal names the line with its e-acute, so it is not ASCII: nothing reaches the guest.
    EXPECT_NE(f.host->log().find("VSerial(2) command: x\xC3\xA9\n"), std::string::npos);
    EXPECT_TRUE(f.input(2).empty());
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));

    // A successful command whose reply cannot be ASCII still closes its channel at once.
    f.bridge(4, "h\xC3\xB4te", 23);
    f.type(2, "ts port show");
    EXPECT_TRUE(f.input(2).empty());
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x02}));
}

TEST(TessarineHostVirtualSerial, PollServesWindowsFirstThenCountsAndSingleBytes) {
    SerialFixture f;
    f.host->virtualSerial().enqueueVirtualSerialResponse("pq", 1);
    f.host->virtualSerial().sendVirtualWindowInput("ab", 0x83);
    // Window input is served first although channel 1 was filled earlier. Window 0x83 is reported
    // as 0x43 (0x40 + 3), and a single byte of a plain channel as the channel plus 1.
    EXPECT_EQ(f.poll(), (Bytes{0x43, 'a'}));
    EXPECT_EQ(f.poll(), (Bytes{0x43, 'b'}));
    EXPECT_EQ(f.poll(), (Bytes{0x02, 'p'}));
    EXPECT_EQ(f.poll(), (Bytes{0x02, 'q'}));
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));

    f.host->virtualSerial().enqueueVirtualSerialResponse(std::string(300, 'z'), 5);
    // The count is capped at 255, so 300 bytes are announced in two parts: 0xFF first, then 300 -
    // 255 = 45 (0x2D). The lead byte is 0x11 + 5 = 0x16.
    EXPECT_EQ(f.poll(), (Bytes{0x16, 0xFF}));
    EXPECT_EQ(f.readBlock(0x05, 0xFF).size(), 255u);
    EXPECT_EQ(f.poll(), (Bytes{0x16, 0x2D}));
    EXPECT_EQ(f.readBlock(0x05, 0x00).size(), 45u);
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));

    // Values wrap modulo 256.
    f.host->virtualSerial().enqueueVirtualSerialResponse("xyz", 0xF0);
    // 0x11 + 0xF0 = 0x101, of which the low byte 0x01 is sent, followed by the count 3.
    EXPECT_EQ(f.poll(), (Bytes{0x01, 0x03}));
}

TEST(TessarineHostVirtualSerial, BlockReadsOfWindowsAndPlainChannels) {
    SerialFixture f;
    f.host->virtualSerial().enqueueVirtualSerialResponse("plain", 0x43);
    // No key was typed into /Z3 yet: 0x43 names the plain channel 0x43.
    EXPECT_EQ(f.readBlock(0x43, 0x02), bytesOf("pl"));
    f.host->virtualSerial().sendVirtualWindowInput("keys", 0x83);
    // The window now answers to both 0x43 and 0x83. The plain channel 0x43 keeps its remaining
    // "ain", but a read of 0x43 no longer reaches it.
    EXPECT_EQ(f.readBlock(0x43, 0x03), bytesOf("key"));
    EXPECT_EQ(f.readBlock(0x83, 0x00), bytesOf("s"));
    // The window's entry stays, empty: 0x43 keeps naming the window.
    EXPECT_EQ(f.readBlock(0x43, 0x00), Bytes{});
    ASSERT_FALSE(f.delegate.replies.empty());
    EXPECT_TRUE(f.delegate.replies.back().empty());
    EXPECT_EQ(f.input(0x43), bytesOf("ain"));
    // Nothing waiting: no bytes, and the 3-byte frame is consumed (TSINIT after it is served).
    f.delegate.replies.clear();
    f.send({0x63, 0x09, 0x00, 0x5A, 0x00});
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
}

TEST(TessarineHostVirtualSerial, BlockWriteToAClosedChannelIsConsumedAndDropped) {
    SerialFixture f;
    f.host->setDetailedOpcodeLogging(true);
    // Were the dropped block not consumed whole, its text would be read as opcodes. The 0xFF
    // answer to the 5A 00 behind it proves that the framing held.
    f.send({0x64, 0x07, 0x04, 'a', 'b', 'c', '\r', 0x5A, 0x00});
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
    EXPECT_TRUE(f.input(7).empty());
    EXPECT_EQ(f.host->log(), "OP_SERWRITEM(ch=7) ignored for unopened channel\n");

    // Open: the bytes reach the command line; the frame waits for all its bytes.
    f.send({0x45, 0x07});
    // A count byte of 0 means 256. After 255 bytes the frame is still incomplete and unlogged, and
    // the single b completes it.
    f.send({0x64, 0x07, 0x00});
    f.send(Bytes(255, 'a'));
    EXPECT_EQ(f.host->log().find("OP_SERWRITEM(ch=7, countByte=0x0"), std::string::npos);
    f.send({'b'});
    EXPECT_NE(f.host->log().find("OP_SERWRITEM(ch=7, countByte=0x0, bytes=256)\n"), std::string::npos);
    EXPECT_EQ(f.lineAtCarriageReturn(7), std::string(255, 'a') + "b");
}

TEST(TessarineHostVirtualSerial, SetStatusFramesAndTheirEffects) {
    SerialFixture f;
    Bytes comSt{0xC4, 0x02, 0x28};
    // The SS.ComSt frame is 29 bytes long: 3 of header and 26 of data. Sending 28 leaves the host
    // inside the frame, so it is not at a disk change boundary and has logged nothing; the first
    // 0x11 of the next send completes it.
    comSt.resize(28, 0x11);
    f.send(comSt);
    EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
    EXPECT_TRUE(f.host->log().empty());
    f.send({0x11, 0x5A, 0x00});
    EXPECT_EQ(f.delegate.allBytes(), (Bytes{0xFF}));
    EXPECT_EQ(f.host->log(), "OP_SERSETSTAT(ch=2, SS.ComSt)\n");
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().empty());

    // Status code 0x29 opens a channel without a 0x45 frame. For 0x85 it also adds a window,
    // titled by 0x85 - 0x80 = 5.
    f.send({0xC4, 0x85, 0x29});
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(0x85));
    ASSERT_EQ(f.host->virtualSerial().virtualWindows().size(), 1u);
    EXPECT_EQ(f.host->virtualSerial().virtualWindows()[0].title, "/Z5");
    EXPECT_TRUE(f.host->virtualSerial().virtualWindows()[0].isOpen);

    f.send({0xC4, 0x85, 0x2A});
    EXPECT_FALSE(f.host->virtualSerial().openVirtualSerialChannels().count(0x85));
    // Closing keeps the window in the list and clears its open mark, so index 0 stays valid.
    EXPECT_FALSE(f.host->virtualSerial().virtualWindows()[0].isOpen);
    EXPECT_EQ(f.env.console.lines.back(), "OP_SERSETSTAT(ch=133, SS.Close)");
}

TEST(TessarineHostVirtualSerial, OpenTermGetStatAndWriteLogTheirLines) {
    SerialFixture f;
    // Four frames in one send, of 2, 3, 3 and 2 bytes. The host splits them apart and completes
    // them in turn, as the four log lines and completions show.
    f.send({0x45, 0x03, 0x44, 0x03, 0x2A, 0xC3, 0x09, 0x41, 0xC5, 0x03});
    EXPECT_EQ(f.host->log(), "OP_SERINIT(ch=3)\nOP_SERGETSTAT(ch=3, SS.Close)\nOP_SERWRITE(ch=9, byte=0x41)\n"
                             "OP_SERTERM(ch=3)\n");
    EXPECT_EQ(f.env.console.lines.size(), 4u);
    EXPECT_EQ(f.delegate.completions, (std::vector<std::uint8_t>{0x45, 0x44, 0xC3, 0xC5}));
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().empty());
    // A write to a closed channel still edits its command line.
    EXPECT_EQ(f.lineAtCarriageReturn(9), "A");
}

TEST(TessarineHostVirtualSerial, RestartRequestAnswersTheNextPollAndClearsTheSession) {
    SerialFixture f;
    // The next three steps leave several kinds of state for the reset to clear: an unread reply
    // with its pending close, half a line, and a window with input waiting.
    f.type(2, "ts port show");
    f.send(writeFrame(2, "ts por")); // half a line, forgotten by the reset
    f.host->virtualSerial().sendVirtualWindowInput("x", 0x81);
    f.host->virtualSerial().requestCoCoReset();
    EXPECT_NE(f.host->log().find("Guest reset requested\n"), std::string::npos);
    // The restart goes ahead of the waiting window input. It uses the lead byte of a close report,
    // with 0xFF where the channel number would be, and is given once, since the poll clears the
    // request.
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0xFF}));
    EXPECT_FALSE(f.host->virtualSerial().clientRestartRequested());
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().empty());
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialInput().empty());
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
    EXPECT_TRUE(f.host->virtualSerial().virtualWindows().empty());
    EXPECT_EQ(f.host->virtualSerial().virtualSerialChannels(), defaultVirtualSerialChannelStatuses());
    EXPECT_NE(f.host->log().find("Guest reset requested; Tessarine server reset\n"), std::string::npos);
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));
    EXPECT_EQ(f.lineAtCarriageReturn(2), "");
}

TEST(TessarineHostVirtualSerial, LampsStayLitUntil220MillisecondsAfterTheLatestPulse) {
    SerialFixture f;
    using std::chrono::milliseconds;
    f.send({0xC3, 0x03, 'a'});
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);
    f.env.scheduler.advance(milliseconds(100));
    f.send({0xC3, 0x03, 'b'});
    // The second pulse at 100 ms moves the end to 100 + 220 = 320 ms, so the lamp is still lit at
    // 310 and out at 320.
    f.env.scheduler.advance(milliseconds(210));
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);
    f.env.scheduler.advance(milliseconds(10));
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);

    // Reading lights the outgoing lamp; channel 9 has no lamp.
    f.host->virtualSerial().enqueueVirtualSerialResponse("zz", 3);
    f.host->virtualSerial().enqueueVirtualSerialResponse("zz", 9);
    f.readBlock(0x03, 0x01);
    f.readBlock(0x09, 0x01);
    f.send({0xC3, 0x09, 'a'});
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialChannels()[2].outgoingActive);
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);
    auto lit = [&] {
        return std::count_if(f.host->virtualSerial().virtualSerialChannels().begin(),
                             f.host->virtualSerial().virtualSerialChannels().end(),
                             [](const auto& row) { return row.incomingActive || row.outgoingActive; });
    };
    // Rows exist for channels 1 to 8, so the traffic on channel 9 must neither light a lamp nor
    // upset another row.
    EXPECT_EQ(lit(), 1);

    // Retiring puts the lamp out at once; the scheduled check then finds nothing.
    f.host->virtualSerial().retireVirtualSerialChannel(3);
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialChannels()[2].outgoingActive);
    f.env.scheduler.advance(milliseconds(300));
    EXPECT_EQ(lit(), 0);
}

TEST(TessarineHostVirtualSerial, ManyWritesShareTheChannelLampsOneTimer) {
    SerialFixture f;
    // The writes fall at 0 to 99 ms and the loop ends at 100. The lamp therefore goes out at 99 +
    // 220 = 319 ms, after the advances of 218 and 1. The hundred pulses leave one timer pending,
    // not one each.
    for (int i = 0; i < 100; ++i) {
        f.send({0xC3, 0x03, 'a'});
        f.env.scheduler.advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(f.env.scheduler.pendingTimers(), 1u);
    f.env.scheduler.advance(std::chrono::milliseconds(218)); // 0.219 s after the last write
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);
    f.env.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialChannels()[2].incomingActive);
    EXPECT_EQ(f.env.scheduler.pendingTimers(), 0u);
}

TEST(TessarineHostVirtualSerial, StatusRowsFollowTheChannels) {
    SerialFixture f;
    EXPECT_EQ(f.host->virtualSerial().virtualSerialChannels(), defaultVirtualSerialChannelStatuses());
    ASSERT_EQ(f.host->virtualSerial().virtualSerialChannels().size(), 8u);
    EXPECT_EQ(f.host->virtualSerial().virtualSerialChannels()[7].channel, 8);
    EXPECT_EQ(f.host->virtualSerial().virtualSerialChannels()[7].number, 8);
    f.send({0x45, 0x04});
    f.host->virtualSerial().enqueueVirtualSerialResponse("hello", 4);
    f.bridge(6);
    f.host->virtualSerial().refreshVirtualSerialChannelStatuses();
    const auto& rows = f.host->virtualSerial().virtualSerialChannels();
    // In order: channel, number, open, two lamp flags, bytes waiting, TCP backed. Channel 4 has
    // the 5 bytes of "hello" waiting; channel 6 has none but is bridged.
    EXPECT_EQ(rows[3], (TessarineVirtualChannelStatus{4, 4, true, false, false, 5, false}));
    EXPECT_EQ(rows[5], (TessarineVirtualChannelStatus{6, 6, true, false, false, 0, true}));
    EXPECT_FALSE(rows[0].isOpen);
}

TEST(TessarineHostVirtualSerial, BridgedChannelsSendToTheirPeerAndRetiringClosesTheBridge) {
    SerialFixture f;
    auto bridge = f.bridge(4);
    // On an unbridged channel "ts" and CR would run as a command. Here the three bytes go to the
    // peer, and the log must hold no command line.
    f.send({0x64, 0x04, 0x03, 't', 's', '\r'});
    f.send({0x84, 0xFF});
    EXPECT_EQ(bridge->sent, (Bytes{'t', 's', '\r', 0xFF}));
    EXPECT_EQ(f.host->log().find("VSerial(4) command"), std::string::npos);
    f.send({0xC5, 0x04});
    // Counting the cancels, instead of testing a flag, would show a second cancel of the same
    // bridge.
    EXPECT_EQ(bridge->cancels, 1);
    EXPECT_FALSE(f.host->virtualSerial().virtualSerialTCPConnections().count(4));

    auto other = f.bridge(5);
    f.host->resetGuestSessionState();
    EXPECT_EQ(other->cancels, 1);
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
}

TEST(TessarineHostVirtualSerial, RetiringTheMIDIChannelLogsItsLine) {
    SerialFixture f;
    // The guest begins a file on the MIDI channel (its four signature bytes) and closes it.
    f.send({0x45, 0x0E});
    f.send(writeFrame(0x0E, "MThd"));
    f.send({0xC4, 0x0E, 0x2A});
    const std::string& log = f.host->log();
    auto own = log.find("OP_SERSETSTAT(ch=14, SS.Close) with 4 MIDI file bytes received\n");
    auto retiring = log.find("MIDI channel retiring after 4 file bytes, tracks 0/0\n");
    // The newline in the searched text keeps it from matching the first of the three lines, which
    // goes on after the bracket with the byte count.
    auto direct = log.find("OP_SERSETSTAT(ch=14, SS.Close)\n");
    ASSERT_NE(own, std::string::npos) << log;
    ASSERT_NE(retiring, std::string::npos) << log;
    EXPECT_LT(own, retiring);
    EXPECT_LT(retiring, direct);
    f.send({0x45, 0x0E});
    // The length 5 keeps the NUL; without it the string would stop at "MThd". The new count is 5
    // and not 9, because the first retirement ended the earlier file.
    f.send(writeFrame(0x0E, std::string("MThd\0", 5)));
    f.send({0xC5, 0x0E});
    EXPECT_NE(f.host->log().find("MIDI channel retiring after 5 file bytes, tracks 0/0\n"),
              std::string::npos);
}

TEST(TessarineHostVirtualSerial, PortCommands) {
    SerialFixture f;
    struct Case {
        const char* line;
        const char* reply;
    };
    // Channel numbers run from 0 to 14; a plus sign is accepted, a minus sign is not. An extra
    // word is an error after the number in close, but is ignored after the address in open. The
    // address is split at its last colon, so ::1:65535 means host ::1 and port 65535, and an empty
    // host is reported as a port error.
    const Case cases[] = {
        {"ts port close", "FAIL 010 ts port close requires a port # as an argument\r"},
        {"ts port close 15", "FAIL 010 Syntax error: non numeric port #\r"},
        {"ts port close -1", "FAIL 010 Syntax error: non numeric port #\r"},
        {"ts port close 1 2", "FAIL 010 Syntax error: non numeric port #\r"},
        {"ts port close x", "FAIL 010 Syntax error: non numeric port #\r"},
        {"ts port close +3", "OK command successful\n\rPort #3 closed.\r\n"},
        {"ts port open 2", "FAIL 010 ts port open requires a port # and tcphost:port as an argument\r"},
        {"ts port open 15 abc:23", "FAIL 010 Syntax error: non numeric port #\r"},
        {"ts port open 2 abc", "FAIL 010 Syntax error: expected tcphost:port\r"},
        {"ts port open 2 :23", "FAIL 010 Syntax error: non numeric tcp port\r"},
        {"ts port open 2 abc:0", "FAIL 010 Syntax error: non numeric tcp port\r"},
        {"ts port open 2 abc:65536", "FAIL 010 Syntax error: non numeric tcp port\r"},
        {"ts port open 2 ::1:65535 extra", "OK command successful\n\rPort #2 open.\r\n"},
    };
    for (const auto& c : cases) {
        f.drain(1);
        f.type(1, c.line);
        EXPECT_EQ(f.input(1), bytesOf(c.reply)) << c.line;
    }
}

TEST(TessarineHostVirtualSerial, PortOpenBridgesTheChannel) {
    FakeEnvironment env;
    auto network = std::make_shared<FakeVirtualSerialTCPNetwork>();
    // Declared before the host, env is destroyed after it, so its scheduler, clock and console
    // outlast the host that was given them.
    TessarineHost host({env.scheduler, env.clock, env.console, {}, {}, {}, network});
    EXPECT_EQ(host.textCommands().processTessarineAPICommand("ts port open 4 a:b:80"),
              "OK command successful\n\rPort #4 open.\r\n");
    EXPECT_EQ(network->connects, std::vector<std::string>{"a:b:80"});
    ASSERT_EQ(host.virtualSerial().virtualSerialTCPConnections().count(4), 1u);
    const auto& bridge = *host.virtualSerial().virtualSerialTCPConnections().at(4);
    EXPECT_EQ(bridge.host(), "a:b");
    EXPECT_EQ(bridge.port(), 80);
    EXPECT_FALSE(bridge.telnetMode());
}

TEST(TessarineHostVirtualSerial, PortShowListsChannelsZeroToFourteen) {
    SerialFixture f;
    f.send({0x45, 0x03});
    f.host->virtualSerial().enqueueVirtualSerialResponse("12345", 3);
    f.bridge(14, "example.org", 6809);
    f.host->virtualSerial().enqueueVirtualSerialResponse(std::string(123456, 'x'), 14);
    auto& commands = f.host->textCommands();
    // Port names run one above the channel numbers: channels 0 to 3 are /N1 to /N4, and channel 14
    // is /N15.
    std::string expected = "OK command successful\n\r"
                           "\r\nCurrent port status:\r\n\n"
                           "/N1    closed\r\n"
                           "/N2    closed\r\n"
                           "/N3    closed\r\n"
                           "/N4    open     buf: 5   \r\n";
    for (int n = 5; n <= 14; ++n) {
        expected += "/N" + std::to_string(n) + (n < 10 ? "    " : "   ") + "closed\r\n";
    }
    // The buffer figure fills four places: 5 is padded with blanks, and 123456 keeps its first
    // four digits.
    expected += "/N15   open     buf: 1234 tcp: example.org:6809\r\n";
    EXPECT_EQ(commands.processTessarineAPICommand("ts port show ignored"), expected);
    // Searching backwards from position 0 can match at the very start alone, so this tests how the
    // reply begins.
    EXPECT_EQ(commands.processTessarineAPICommand("ts port").rfind(
                  "OK command successful\n\rPossible commands:", 0),
              0u);
}

TEST(TessarineHostVirtualSerial, OverlongCommandLineIsRefusedAtItsCarriageReturn) {
    SerialFixture f;
    f.send({0x45, 0x02});
    const std::size_t limit = TextCommandInterpreter::virtualSerialCommandLineLimit;
    // Exactly the limit, in two-byte characters: accepted (and refused as an unknown command).
    std::string full(limit, static_cast<char>(0xE9));
    for (std::size_t at = 0; at < full.size(); at += 200) {
        f.send(writeFrame(2, full.substr(at, 200)));
    }
    // The backspace brings 4096 characters down to 4095, x fills the line to 4096 again, and y is
    // the one too many.
    f.send({0xC3, 0x02, 0x08});
    f.send({0xC3, 0x02, 'x'});
    f.send({0xC3, 0x02, 'y'});
    // One more character: the line is dropped, and so is everything up to the CR.
    f.send(writeFrame(2, "ts port show"));
    // The leading CR ends the discarding and brings the FAIL reply, after which the editor works
    // as usual and the next line runs.
    f.send(writeFrame(2, "\rts port close 9\r"));
    EXPECT_EQ(f.input(2), bytesOf("FAIL 010 Command line longer than 4096 characters\r"
                                  "OK command successful\n\rPort #9 closed.\r\n"));
    EXPECT_NE(f.host->log().find("VSerial(2) command line longer than 4096 characters discarded\n"),
              std::string::npos);
    EXPECT_EQ(f.host->log().find("command: ts port show"), std::string::npos);

    // A line of exactly the limit runs, each Latin-1 byte made a character.
    f.send({0x45, 0x03});
    for (std::size_t at = 0; at < full.size(); at += 200) {
        f.send(writeFrame(3, full.substr(at, 200)));
    }
    std::string line;
    for (std::size_t i = 0; i < limit; ++i) {
        line += "\xC3\xA9";
    }
    EXPECT_EQ(f.lineAtCarriageReturn(3), line);
}

TEST(TessarineHostVirtualSerial, RepliesThatWouldOverfillAnUnreadChannelBecomeOneFailReply) {
    TemporaryFolder folder;
    const std::string path = (folder.path() / "listing.txt").string();
    const std::string text(6 * 1024 * 1024, 'A');
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the host reads it.
    std::ofstream(path, std::ios::binary) << text;
    SerialFixture f;
    const std::string command = "ts server list " + path;
    f.type(3, command);
    f.type(3, command);
    const std::size_t twoReplies = f.input(3).size();
    EXPECT_GT(twoReplies, 2 * text.size());
    // Each of the two successful commands queues its own close, even though the channel is already
    // in the list.
    EXPECT_EQ(f.host->virtualSerial().pendingClosedVirtualSerialChannels(),
              (std::vector<std::uint8_t>{3, 3}));

    // The two earlier replies are equal, so half their sum is the size of one. With over 12 MiB
    // unread, a third reply of over 6 MiB is refused whole and replaced by a short FAIL; no part
    // of it is queued.
    f.type(3, command);
    const std::string fail = "FAIL 204 Reply of " + std::to_string(twoReplies / 2) + " bytes does not fit; " +
                             std::to_string(twoReplies) + " bytes wait unread on this channel\r";
    const Bytes waiting = f.input(3);
    ASSERT_EQ(waiting.size(), twoReplies + fail.size());
    EXPECT_EQ(std::string(waiting.end() - static_cast<std::ptrdiff_t>(fail.size()), waiting.end()), fail);
    const std::string errorLine = "VSerial(3) reply of " + std::to_string(twoReplies / 2) +
                                  " bytes dropped: " + std::to_string(twoReplies) +
                                  " bytes wait unread on the channel";
    EXPECT_EQ(std::count(f.env.console.lines.begin(), f.env.console.lines.end(), errorLine), 1);
    EXPECT_EQ(f.host->virtualSerial().pendingClosedVirtualSerialChannels().size(),
              2u); // the refused one closes nothing

    // Asking on and on keeps the channel within its limit; what was queued first is still there.
    for (int i = 0; i < 3; ++i) {
        f.type(3, command);
    }
    // Refusals take up room in the queue too, so they must keep to the limit, and they must not
    // push out or alter what was queued earlier, the first FAIL included.
    EXPECT_LE(f.input(3).size(), VirtualSerialChannels::virtualSerialOutputLimit);
    EXPECT_TRUE(std::equal(waiting.begin(), waiting.end(), f.input(3).begin()));
}
