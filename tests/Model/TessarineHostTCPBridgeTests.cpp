// The "tcp" command line of a channel and the bridges, on the fake network.
#include <gtest/gtest.h>

#include "FakeVirtualSerialTCPNetwork.h"
#include "HostTestSupport.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

namespace {

const std::string success = "SUCCESS\n\r";
const std::string failure = "FAIL\n\r";

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

struct BridgeFixture : HostFixture {
    std::shared_ptr<FakeVirtualSerialTCPNetwork> network;

    BridgeFixture() : BridgeFixture(std::make_shared<FakeVirtualSerialTCPNetwork>()) {}
    // One fake goes to both the host and the network member, so a test steers and inspects the
    // very object the host calls. The base is built before the member, so fake is copied first and
    // then moved.
    explicit BridgeFixture(std::shared_ptr<FakeVirtualSerialTCPNetwork> fake)
        : HostFixture(fake), network(std::move(fake)) {}

    // The guest types a line on the channel (ending it with CR) and reads the reply waiting there.
    std::string command(std::uint8_t channel, const std::string& line) {
        // Emptying the channel first keeps older bytes out of the reply, and emptying it
        // afterwards gives the next command a clean start.
        drain(channel);
        write(channel, line + "\r");
        const Bytes reply = input(channel);
        drain(channel);
        return std::string(reply.begin(), reply.end());
    }
    // The guest reads every byte waiting on the channel.
    void drain(std::uint8_t channel) {
        // A count byte of 0 asks for up to 256 bytes, so 600 waiting bytes take three passes (256,
        // 256, 88).
        while (!input(channel).empty()) {
            send({0x63, channel, 0x00});
        }
    }
    // The guest opens the channel (when it is not open) and writes the bytes.
    void write(std::uint8_t channel, const std::string& text) {
        // A block write to a channel that is not open is dropped, so the open frame must come
        // first.
        if (!host->virtualSerial().openVirtualSerialChannels().count(channel)) {
            send({0x45, channel});
        }
        // The count is one byte. 256 characters wrap to 0, which the host reads as 256, but 300
        // would announce 44 and leave the other 256 bytes to be read as new frames. Keep text
        // between 1 and 256 characters.
        Bytes frame{0x64, channel, static_cast<std::uint8_t>(text.size())};
        frame.insert(frame.end(), text.begin(), text.end());
        send(frame);
    }
    Bytes input(std::uint8_t channel) const {
        auto found = host->virtualSerial().virtualSerialInput().find(channel);
        return found == host->virtualSerial().virtualSerialInput().end() ? Bytes{} : found->second;
    }
    Bytes poll() {
        // Replies pile up in the delegate across sends, so they are cleared first and the result
        // holds this poll's bytes alone.
        delegate.replies.clear();
        send({0x43});
        return delegate.allBytes();
    }
    Bytes readBlock(std::uint8_t channel, std::uint8_t count) {
        delegate.replies.clear();
        send({0x63, channel, count});
        return delegate.allBytes();
    }
    // Socket and listener events reach the host as posted tasks. Until this runs, delivered bytes
    // and accepted peers do not show in the host's state.
    void settle() { env.scheduler.runPosted(); }
    std::shared_ptr<VirtualSerialTCPConnection> bridge(std::uint8_t channel) const {
        auto found = host->virtualSerial().virtualSerialTCPConnections().find(channel);
        return found == host->virtualSerial().virtualSerialTCPConnections().end() ? nullptr : found->second;
    }
};

TEST(TessarineHostTCPBridge, RepliesOfTheCommandLine) {
    BridgeFixture f;
    const std::string help = "tcp commands:\n\r    connect <server> <port>\n\r    listen <port>\n\r"
                             "    join <con#>\n\r    kill <con#>\n\r";
    // Guards the expected text itself: lines of 15, 29, 19, 17 and 17 bytes, each with its LF and
    // CR.
    ASSERT_EQ(help.size(), 97u);
    // Ports must lie in 1 to 65535, so 0, 65536 and -23 fail. "join 1" and "kill 1" are well
    // formed but fail because no connection is waiting, and "conn" is not taken as short for
    // "connect".
    const std::pair<const char*, std::string> cases[] = {
        {"tcp", help},
        {"TCP", help},
        {"tcp frob", failure},
        {"tcp connect host 0", failure},
        {"tcp connect host 65536", failure},
        {"tcp connect host -23", failure},
        {"tcp connect host", failure},
        {"tcp connect", failure},
        {"tcp listen abc", failure},
        {"tcp listen", failure},
        {"tcp listen 0", failure},
        {"tcp join", failure},
        {"tcp join 1", failure},
        {"tcp join x", failure},
        {"tcp kill 1", failure},
        {"tcp conn host 23", failure},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(f.command(2, line), reply) << line;
    }
    EXPECT_TRUE(f.network->connects.empty());
    EXPECT_TRUE(f.network->listeners.empty());
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    // tcp lines never close the channel.
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
}

TEST(TessarineHostTCPBridge, ConnectBridgesTheChannelAsTyped) {
    BridgeFixture f;
    // Command words match in any case while the host name keeps its own, +23 is read as 23, and
    // words after the port are ignored.
    EXPECT_EQ(f.command(2, "tcp Connect Host.example +23 extra"), success);
    EXPECT_EQ(f.network->connects, std::vector<std::string>{"Host.example:23"});
    auto bridge = f.bridge(2);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->host(), "Host.example");
    EXPECT_EQ(bridge->port(), 23);
    EXPECT_FALSE(bridge->telnetMode());
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(2));
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialChannels()[1].isTCPBacked);
    auto socket = f.network->sockets[0];
    EXPECT_EQ(socket->starts, 1);

    // What the guest writes goes to the peer unchanged; what the peer sends waits for the guest.
    f.write(2, std::string("a\xFF\r", 3));
    // On a plain bridge 0xFF goes out as one byte. A telnet bridge doubles it, because telnet uses
    // that value to begin a command.
    EXPECT_EQ(socket->sent, (Bytes{'a', 0xFF, '\r'}));
    socket->deliver("hello\r\n");
    EXPECT_TRUE(f.input(2).empty()) << "handed over on the engine's thread";
    f.settle();
    EXPECT_EQ(f.input(2), bytesOf("hello\r\n"));

    // The query is typed on channel 5 because channel 2 now passes its bytes to the peer. Channel
    // 2 appears as /N3, since the shown name is one higher than the channel number.
    EXPECT_EQ(f.command(5, "ts net show"), "OK command successful\n\r\r\nTessarine Network Connections:\r\n\n"
                                           "Connection 0: Host.example:23 (connected to port /N3)\r\n\r\n");
}

TEST(TessarineHostTCPBridge, AConnectionThatFailsAtOnceAnswersFailAndChangesNothing) {
    BridgeFixture f;
    f.network->refuseConnections = true;
    EXPECT_EQ(f.command(2, "tcp connect 127.0.0.1 9"), failure);
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
    // The command is logged after it has run, so its line comes last and the connect error has to
    // be searched for among the earlier ones.
    EXPECT_EQ(f.env.console.lines.back(), "VSerial(2) command: tcp connect 127.0.0.1 9");
    EXPECT_NE(std::find(f.env.console.lines.begin(), f.env.console.lines.end(),
                        "Virtual serial TCP connect failed to 127.0.0.1:9: Connection refused"),
              f.env.console.lines.end());
}

TEST(TessarineHostTCPBridge, PortOpenThatFailsAtOnceReportsTheChannelClosed) {
    BridgeFixture f;
    f.network->refuseConnections = true;
    // The reply speaks for the port, not for the peer. The failed connection reaches the guest as
    // a close report, 0x10 and the channel number, on the next poll.
    EXPECT_EQ(f.host->textCommands().processTessarineAPICommand("ts port open 3 127.0.0.1:9"),
              "OK command successful\n\rPort #3 open.\r\n");
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(3));
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x03}));
}

TEST(TessarineHostTCPBridge, ASecondConnectReplacesTheBridgeSilently) {
    BridgeFixture f;
    // Both lines in one write: the route is chosen once, so the second line is a command too.
    f.write(2, "tcp connect one 1\rtcp connect two 2\r");
    EXPECT_EQ(f.input(2), bytesOf(success + success));
    f.drain(2);
    auto first = f.network->sockets[0];
    auto second = f.network->sockets[1];
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(second->cancelled);
    EXPECT_EQ(f.bridge(2)->host(), "two");
    // The replaced bridge's late reports change nothing.
    first->cancelled = false;
    first->deliver("late");
    first->end();
    f.settle();
    EXPECT_TRUE(f.input(2).empty());
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
    EXPECT_EQ(f.bridge(2)->host(), "two");
}

TEST(TessarineHostTCPBridge, APeerThatSendsAndClosesIsReportedClosedAfterItsBytesAreRead) {
    BridgeFixture f;
    f.command(4, "tcp connect peer 23");
    auto socket = f.network->sockets[0];
    socket->deliver("AB");
    socket->end();
    f.settle();
    // The bridge goes as soon as the end is handled, but the channel stays open so that the guest
    // can still fetch A and B.
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    EXPECT_TRUE(socket->cancelled);
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(4));
    EXPECT_EQ(f.host->virtualSerial().pendingClosedVirtualSerialChannels(), std::vector<std::uint8_t>{4});
    // One or two waiting bytes are handed over by the poll itself, led by the channel plus 1, here
    // 4 + 1 = 5. The close report waits until both are taken, and giving it also closes the
    // channel.
    EXPECT_EQ(f.poll(), (Bytes{0x05, 'A'}));
    EXPECT_EQ(f.poll(), (Bytes{0x05, 'B'}));
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x04}));
    EXPECT_FALSE(f.host->virtualSerial().openVirtualSerialChannels().count(4));
    EXPECT_EQ(f.poll(), (Bytes{0x00, 0x00}));
}

TEST(TessarineHostTCPBridge, APeerFasterThanTheGuestIsHeldBackUntilTheGuestReads) {
    BridgeFixture f;
    f.command(2, "tcp connect peer 23");
    auto socket = f.network->sockets[0];
    const std::size_t limit = VirtualSerialChannels::virtualSerialTCPInputLimit;
    // Stops one byte short, to show that receiving is paused on reaching the limit and not before.
    socket->deliver(Bytes(limit - 1, 'x'));
    f.settle();
    EXPECT_TRUE(socket->receiving);
    socket->deliver(Bytes(1, 'y'));
    f.settle();
    EXPECT_FALSE(socket->receiving);
    EXPECT_EQ(f.input(2).size(), limit);

    f.readBlock(2, 0x00); // the guest reads 256 bytes
    EXPECT_TRUE(socket->receiving);
    EXPECT_EQ(f.input(2).size(), limit - 256);
}

TEST(TessarineHostTCPBridge, ListenAnnouncesJoinBridgesWithTelnet) {
    BridgeFixture f;
    EXPECT_EQ(f.command(4, "tcp listen 6800 TELNET"), success);
    ASSERT_EQ(f.network->listeners.size(), 1u);
    auto listener = f.network->listeners[0];
    EXPECT_EQ(listener->port, 6800);
    EXPECT_TRUE(f.host->virtualSerial().openVirtualSerialChannels().count(4));
    EXPECT_EQ(f.host->virtualSerial().virtualSerialTCPListeners().count(6800), 1u);

    auto peer = listener->accept("192.168.1.20");
    auto other = listener->accept("10.0.0.7");
    EXPECT_TRUE(f.host->virtualSerial().pendingVirtualSerialTCPConnections().empty())
        << "accepted on the engine's thread";
    f.settle();
    // A line holds the connection number, the listening port and the peer's address, and goes to
    // the channel that asked to listen.
    EXPECT_EQ(f.input(4), bytesOf("1 6800 192.168.1.20\n\r2 6800 10.0.0.7\n\r"));
    EXPECT_EQ(peer->starts, 0) << "a waiting connection is not started";

    EXPECT_EQ(f.command(5, "tcp join 1"), success);
    EXPECT_EQ(peer->starts, 1);
    auto bridge = f.bridge(5);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->host(), "192.168.1.20");
    EXPECT_EQ(bridge->port(), 6800);
    EXPECT_TRUE(bridge->telnetMode());
    // The telnet opening, sent when the bridge starts: WILL echo (1), WILL and DO suppress
    // go-ahead (3), and DON'T linemode (0x22).
    EXPECT_EQ(peer->sent, (Bytes{0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFE, 0x22}));

    peer->sent.clear();
    // CR LF shrinks to CR. The trailing FF FD with option 24 is a DO request, which is taken out
    // of the data and answered with WON'T (FF FC). The answer does not wait for settle, while the
    // data does.
    peer->deliver(Bytes{'A', '\r', '\n', 'B', 0xFF, 0xFD, 24});
    EXPECT_EQ(peer->sent, (Bytes{0xFF, 0xFC, 24})) << "refusals go back at once";
    f.settle();
    EXPECT_EQ(f.input(5), bytesOf("A\rB"));

    peer->sent.clear();
    f.write(5, "\xFF");
    EXPECT_EQ(peer->sent, (Bytes{0xFF, 0xFF}));

    // Joining uses up the number, so 1 can be neither joined nor killed again, and the failed kill
    // must leave the running bridge alone.
    EXPECT_EQ(f.command(6, "tcp join 1"), failure);
    EXPECT_EQ(f.command(6, "tcp kill 1"), failure);
    EXPECT_FALSE(peer->cancelled);
    EXPECT_EQ(f.command(6, "tcp kill 2"), success);
    EXPECT_TRUE(other->cancelled);
    EXPECT_TRUE(f.host->virtualSerial().pendingVirtualSerialTCPConnections().empty());
}

TEST(TessarineHostTCPBridge, ListenWithoutTelnetMakesPlainBridges) {
    BridgeFixture f;
    // A mode word other than telnet is no error; it gives a plain bridge, which sends no opening
    // negotiation.
    f.command(1, "tcp listen 6800 raw");
    auto peer = f.network->listeners[0]->accept("1.2.3.4");
    f.settle();
    f.command(1, "tcp join 1");
    EXPECT_FALSE(f.bridge(1)->telnetMode());
    EXPECT_TRUE(peer->sent.empty());
}

TEST(TessarineHostTCPBridge, ListeningAgainOnAPortReplacesTheListener) {
    BridgeFixture f;
    f.command(1, "tcp listen 7000");
    f.command(2, "tcp listen 7000 telnet");
    ASSERT_EQ(f.network->listeners.size(), 2u);
    EXPECT_TRUE(f.network->listeners[0]->cancelled);
    EXPECT_EQ(f.host->virtualSerial().virtualSerialTCPListeners().at(7000), f.network->listeners[1]);

    // A listener that cannot be made answers FAIL; the earlier one has let the port go already.
    f.network->refuseListening = true;
    EXPECT_EQ(f.command(3, "tcp listen 7000"), failure);
    EXPECT_TRUE(f.network->listeners[1]->cancelled);
    // The old listener is cancelled before the new one is tried, and after a failure it keeps its
    // place in the map. An entry there does not prove that the port is being listened on.
    EXPECT_EQ(f.host->virtualSerial().virtualSerialTCPListeners().at(7000), f.network->listeners[1]);
    EXPECT_NE(std::find(f.env.console.lines.begin(), f.env.console.lines.end(),
                        "Virtual serial TCP listen failed on 7000: Address already in use"),
              f.env.console.lines.end());
}

TEST(TessarineHostTCPBridge, AListenerThatFailsLaterIsReportedOnStandardOutputOnly) {
    BridgeFixture f;
    f.command(1, "tcp listen 7001");
    f.network->listeners[0]->failed("boom");
    f.settle();
    EXPECT_EQ(f.env.console.lines.back(), "Virtual serial TCP listen failed on 7001: boom");
    EXPECT_EQ(f.host->virtualSerial().virtualSerialTCPListeners().count(7001), 1u);
    EXPECT_TRUE(f.input(1).empty()) << "the guest is not told";
}

TEST(TessarineHostTCPBridge, RetiringABridgedChannelClosesTheBridge) {
    BridgeFixture f;
    f.command(2, "tcp connect peer 23");
    auto socket = f.network->sockets[0];
    f.send({0xC5, 0x02});
    EXPECT_TRUE(socket->cancelled);
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    // The guest closed the channel itself, so no close report is owed to it.
    EXPECT_TRUE(f.host->virtualSerial().pendingClosedVirtualSerialChannels().empty());
}

TEST(TessarineHostTCPBridge, TheGuestSessionResetEndsEverything) {
    BridgeFixture f;
    f.command(1, "tcp connect peer 23");
    f.command(2, "tcp listen 6800");
    auto listener = f.network->listeners[0];
    auto waiting = listener->accept("1.1.1.1");
    f.settle();
    EXPECT_EQ(f.input(2), bytesOf("1 6800 1.1.1.1\n\r"));

    f.send({0xFF}); // OP_RESET
    EXPECT_TRUE(f.network->sockets[0]->cancelled);
    EXPECT_TRUE(listener->cancelled);
    EXPECT_TRUE(waiting->cancelled);
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPListeners().empty());
    EXPECT_TRUE(f.host->virtualSerial().pendingVirtualSerialTCPConnections().empty());
    // Connection numbers start again at 1.

    f.command(3, "tcp listen 6801");
    f.network->listeners[1]->accept("2.2.2.2");
    f.settle();
    EXPECT_EQ(f.input(3), bytesOf("1 6801 2.2.2.2\n\r"));
}

TEST(TessarineHostTCPBridge, ReportsAfterTheHostIsGoneAreDropped) {
    BridgeFixture f;
    f.command(1, "tcp connect peer 23");
    f.command(2, "tcp listen 6800");
    auto socket = f.network->sockets[0];
    auto listener = f.network->listeners[0];
    socket->deliver("x");
    socket->end();
    auto accepted = listener->accept("3.3.3.3");
    // The events are still queued when the host is destroyed, so settle runs them with no host
    // left. They must not touch it, and the accepted peer must end up cancelled instead of staying
    // open.
    f.host.reset();
    f.settle();
    EXPECT_TRUE(accepted->cancelled);
}

} // namespace

namespace {

TEST(TessarineHostTCPBridge, WithoutANetworkConnectAndListenFail) {
    HostFixture f;
    // The getter gives a non-null object even though the fixture was given no network; connecting
    // and listening through it simply fail.
    ASSERT_TRUE(f.host->virtualSerial().tcpNetwork());
    EXPECT_EQ(f.host->textCommands().processVirtualSerialTCPCommand("tcp connect 127.0.0.1 23", 1),
              "FAIL\n\r");
    EXPECT_EQ(f.host->textCommands().processVirtualSerialTCPCommand("tcp listen 23", 1), "FAIL\n\r");
    EXPECT_EQ(f.env.console.lines.back(), "Virtual serial TCP listen failed on 23: no TCP network is set up");
}

} // namespace
