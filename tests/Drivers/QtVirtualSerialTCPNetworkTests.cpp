// Channel bridges on real loopback sockets: a host with the Qt network and the Qt scheduler, the
// guest played through its serial operations, and peers as Qt sockets on the same event loop.
// Every wait is bounded.

#include <algorithm>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Drivers/QtScheduler.h"
#include "Drivers/QtVirtualSerialTCPListener.h"
#include "Drivers/QtVirtualSerialTCPNetwork.h"
#include "Drivers/QtVirtualSerialTCPSocket.h"
#include "FakeEnvironment.h"
#include "HostTestSupport.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "QtTestApplication.h"

namespace {

constexpr int guardMs = 10000;

QByteArray qbytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// A port that nothing listens on right now.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

struct LoopbackFixture {
    LoopbackFixture() {
        qtTestApplication();
        host = std::make_unique<TessarineHost>(
            TessarineHostEnvironment{
                scheduler, clock, console, {}, {}, {}, std::make_shared<QtVirtualSerialTCPNetwork>()},
            &delegate);
    }

    QtScheduler scheduler;
    ManualClock clock;
    CapturingConsole console;
    RecordingDelegate delegate;
    std::unique_ptr<TessarineHost> host;

    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, guardMs); }

    void send(const Bytes& bytes) { host->send(bytes); }
    // The guest opens the channel and types a line on it; the reply is taken off the channel.
    std::string command(std::uint8_t channel, const std::string& line) {
        send({0x45, channel});
        std::string text = line + "\r";
        Bytes frame{0x64, channel, static_cast<std::uint8_t>(text.size())};
        frame.insert(frame.end(), text.begin(), text.end());
        send(frame);
        return takeInput(channel);
    }
    std::string input(std::uint8_t channel) const {
        auto found = host->virtualSerial().virtualSerialInput().find(channel);
        return found == host->virtualSerial().virtualSerialInput().end()
                   ? std::string()
                   : std::string(found->second.begin(), found->second.end());
    }
    // Reads the channel's waiting bytes the way the guest does, with block reads.
    std::string takeInput(std::uint8_t channel) {
        std::string taken;
        while (!input(channel).empty()) {
            delegate.replies.clear();
            send({0x63, channel, 0x00});
            const Bytes read = delegate.allBytes();
            taken.append(read.begin(), read.end());
        }
        return taken;
    }
    Bytes poll() {
        delegate.replies.clear();
        send({0x43});
        return delegate.allBytes();
    }
    bool printed(const std::string& line) const {
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }
};

TEST(QtVirtualSerialTCPNetwork, TelnetListenerAnnouncesJoinsAndBridgesBothWays) {
    LoopbackFixture f;
    const quint16 port = freePort();
    EXPECT_EQ(f.command(4, "tcp listen " + std::to_string(port) + " telnet"), "SUCCESS\n\r");

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    const std::string announcement = "1 " + std::to_string(port) + " 127.0.0.1\n\r";
    ASSERT_TRUE(f.waitFor([&] { return f.input(4) == announcement; })) << f.input(4);
    EXPECT_EQ(f.takeInput(4), announcement);

    EXPECT_EQ(f.command(5, "tcp join 1"), "SUCCESS\n\r");
    QByteArray received;
    ASSERT_TRUE(f.waitFor([&] {
        received += peer.readAll();
        return received.size() >= 12;
    }));
    EXPECT_EQ(received, qbytes({0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFE, 0x22}));

    peer.write("A\r\nB");
    ASSERT_TRUE(f.waitFor([&] { return f.input(5) == "A\rB"; })) << f.input(5);

    f.send({0xC3, 0x05, 0xFF}); // the guest writes one byte 255
    received.clear();
    ASSERT_TRUE(f.waitFor([&] {
        received += peer.readAll();
        return received.size() >= 2;
    }));
    EXPECT_EQ(received, qbytes({0xFF, 0xFF}));

    // The peer goes away: once channel 5 is drained the poll reports it closed.
    peer.disconnectFromHost();
    ASSERT_TRUE(f.waitFor([&] { return f.host->virtualSerial().virtualSerialTCPConnections().empty(); }));
    EXPECT_EQ(f.poll(), (Bytes{0x16, 0x03}));
    EXPECT_EQ(f.takeInput(5), "A\rB");
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x05}));
    EXPECT_FALSE(f.host->virtualSerial().openVirtualSerialChannels().count(5));
}

TEST(QtVirtualSerialTCPNetwork, ConnectToAClosedPortFailsAtOnce) {
    LoopbackFixture f;
    const quint16 port = freePort();
    EXPECT_EQ(f.command(2, "tcp connect 127.0.0.1 " + std::to_string(port)), "FAIL\n\r");
    EXPECT_TRUE(f.host->virtualSerial().virtualSerialTCPConnections().empty());
    EXPECT_TRUE(std::any_of(f.console.lines.begin(), f.console.lines.end(), [](const std::string& line) {
        return line.starts_with("Virtual serial TCP connect failed to 127.0.0.1:");
    }));
}

TEST(QtVirtualSerialTCPNetwork, ConnectBridgesToAServerByAddressAndByName) {
    LoopbackFixture f;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const std::string port = std::to_string(server.serverPort());

    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(f.command(3, "tcp connect " + host + " " + port), "SUCCESS\n\r");
        // The guest's first bytes may go out before the connection is made.
        f.send({0x64, 0x03, 0x03, 'h', 'i', 0xFF});

        ASSERT_TRUE(f.waitFor([&] { return server.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
        QByteArray received;
        ASSERT_TRUE(f.waitFor([&] {
            received += peer->readAll();
            return received.size() >= 3;
        }));
        EXPECT_EQ(received, QByteArray("hi\xFF"));
        peer->write("ok\r\n");
        ASSERT_TRUE(f.waitFor([&] { return f.input(3) == "ok\r\n"; })) << f.input(3);
        EXPECT_EQ(f.takeInput(3), "ok\r\n");

        // The guest closes the channel: the peer sees the end.
        f.send({0xC5, 0x03});
        ASSERT_TRUE(f.waitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    }
}

TEST(QtVirtualSerialTCPNetwork, AFastPeerIsHeldBackAndLosesNothing) {
    LoopbackFixture f;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(f.command(6, "tcp connect 127.0.0.1 " + std::to_string(server.serverPort())), "SUCCESS\n\r");
    ASSERT_TRUE(f.waitFor([&] { return server.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());

    QByteArray sent;
    for (int i = 0; i < 1024 * 1024; ++i) {
        sent += static_cast<char>(i * 7 % 251);
    }
    peer->write(sent);
    peer->disconnectFromHost(); // after everything is sent

    // The guest reads slowly; what waits for it stays bounded and everything arrives in order.
    const std::size_t bound =
        VirtualSerialChannels::virtualSerialTCPInputLimit + 2 * QtVirtualSerialTCPSocket::readBufferLimit;
    std::string received;
    std::size_t largest = 0;
    while (received.size() < static_cast<std::size_t>(sent.size())) {
        ASSERT_TRUE(f.waitFor([&] { return !f.input(6).empty(); })) << received.size();
        largest = std::max(largest, f.input(6).size());
        f.delegate.replies.clear();
        f.send({0x63, 0x06, 0x00});
        const Bytes block = f.delegate.allBytes();
        received.append(block.begin(), block.end());
    }
    EXPECT_LE(largest, bound);
    EXPECT_GE(largest, VirtualSerialChannels::virtualSerialTCPInputLimit);
    EXPECT_TRUE(received == sent.toStdString());
    ASSERT_TRUE(f.waitFor([&] { return f.host->virtualSerial().virtualSerialTCPConnections().empty(); }));
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x06}));
}

TEST(QtVirtualSerialTCPNetwork, AWaitingConnectionKeepsWhatItSentBeforeItIsJoined) {
    LoopbackFixture f;
    const quint16 port = freePort();
    EXPECT_EQ(f.command(1, "tcp listen " + std::to_string(port)), "SUCCESS\n\r");
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(f.waitFor([&] { return !f.input(1).empty(); }));
    f.takeInput(1);
    peer.write("early");
    peer.flush();
    peer.disconnectFromHost();
    ASSERT_TRUE(f.waitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));

    EXPECT_EQ(f.command(2, "tcp join 1"), "SUCCESS\n\r");
    ASSERT_TRUE(f.waitFor([&] { return f.host->virtualSerial().virtualSerialTCPConnections().empty(); }));
    EXPECT_EQ(f.takeInput(2), "early");
    EXPECT_EQ(f.poll(), (Bytes{0x10, 0x02}));
}

TEST(QtVirtualSerialTCPNetwork, AListenOnAPortInUseFailsAndResetFreesThePort) {
    LoopbackFixture f;
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::Any, 0));
    const std::string port = std::to_string(busy.serverPort());
    EXPECT_EQ(f.command(1, "tcp listen " + port), "FAIL\n\r");
    EXPECT_TRUE(std::any_of(f.console.lines.begin(), f.console.lines.end(), [&](const std::string& line) {
        return line.starts_with("Virtual serial TCP listen failed on " + port + ": ");
    }));

    const quint16 free = freePort();
    EXPECT_EQ(f.command(1, "tcp listen " + std::to_string(free)), "SUCCESS\n\r");
    EXPECT_EQ(f.command(1, "tcp listen " + std::to_string(free)), "SUCCESS\n\r") << "the same port again";
    f.send({0xFF}); // the guest session reset cancels the listener
    QTcpServer again;
    EXPECT_TRUE(again.listen(QHostAddress::Any, free)) << again.errorString().toStdString();
}

namespace {

// In a child process (whose descriptors are its own): opens `count` connections to the port, then
// reports on `report` how many of them the host closed, once every one is either closed or still
// open after the parent writes to `proceed`. Only POSIX calls: it runs between fork and _exit.
[[noreturn]] void openConnectionsAndReport(quint16 port, int count, int report, int proceed) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> connections;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(2);
        }
        connections.push_back(fd);
    }
    const char connected = 'c';
    (void)!::write(report, &connected, 1);
    char go = 0;
    if (::read(proceed, &go, 1) != 1) {
        ::_exit(3);
    }
    int closed = 0;
    for (int fd : connections) {
        pollfd state{fd, POLLIN, 0};
        char byte = 0;
        if (::poll(&state, 1, 0) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) {
            ++closed;
        }
    }
    (void)!::write(report, &closed, sizeof closed);
    ::_exit(0);
}

} // namespace

// A peer opening far more connections to a guest's listener than the process has descriptors for
// (1,100 against 1,024): the listeners keep connectionLimit of them, refuse the rest at once, and
// the host keeps serving the guest with descriptors to spare for its own files.
TEST(QtVirtualSerialTCPNetwork, AFloodOfConnectionsIsCappedAndLeavesDescriptorsFree) {
    LoopbackFixture f;
    const quint16 port = freePort();
    EXPECT_EQ(f.command(1, "tcp listen " + std::to_string(port)), "SUCCESS\n\r");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = std::min<rlim_t>(saved.rlim_max, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &small), 0);
    int report[2];
    int proceed[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(proceed), 0);
    constexpr int flood = 1100;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        openConnectionsAndReport(port, flood, report[1], proceed[0]);
    }
    ::close(report[1]);
    ::close(proceed[0]);
    const auto pending = [&] { return f.host->virtualSerial().pendingVirtualSerialTCPConnections().size(); };
    const auto readable = [](int fd) {
        pollfd state{fd, POLLIN, 0};
        return ::poll(&state, 1, 0) > 0;
    };
    // The child says when all its connections are made; the host takes them in meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readable(report[0]); }, 120'000));
    char connected = 0;
    ASSERT_EQ(::read(report[0], &connected, 1), 1);
    // A connection made after all of them is refused only once every one before it was taken in.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(f.waitFor([&] { return probe.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(probe.error(), QAbstractSocket::RemoteHostClosedError);
    ASSERT_EQ(::write(proceed[1], "g", 1), 1);
    int closed = -1;
    ASSERT_EQ(::read(report[0], &closed, sizeof closed), static_cast<ssize_t>(sizeof closed));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(pending(), std::size_t(QtVirtualSerialTCPListener::connectionLimit));
    EXPECT_EQ(closed, flood - QtVirtualSerialTCPListener::connectionLimit);
    // The refusals are said once, for the whole run of them.
    const std::string refusal =
        "Virtual serial TCP listen on " + std::to_string(port) +
        " refused connections: 128 accepted connections are already open, the most Tessarine keeps at once";
    const auto refusalLines = [&] {
        return std::count(f.console.lines.begin(), f.console.lines.end(), refusal);
    };
    EXPECT_TRUE(f.waitFor([&] { return refusalLines() > 0; }));
    EXPECT_EQ(refusalLines(), 1);
    // The host still answers the guest, and a file can still be opened.
    EXPECT_EQ(f.command(2, "tcp join 1"), "SUCCESS\n\r");
    QTemporaryFile file;
    EXPECT_TRUE(file.open());
    f.send({0xFF}); // the guest session reset closes them all
    EXPECT_TRUE(f.waitFor([] { return QtVirtualSerialTCPListener::openConnections() == 0; }));
    ::close(report[0]);
    ::close(proceed[1]);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(QtVirtualSerialTCPListener, WritesIPv4PeersAsIPv4) {
    EXPECT_EQ(QtVirtualSerialTCPListener::addressDescription(QHostAddress("::ffff:192.168.1.20")),
              "192.168.1.20");
    EXPECT_EQ(QtVirtualSerialTCPListener::addressDescription(QHostAddress("10.0.0.7")), "10.0.0.7");
    EXPECT_EQ(QtVirtualSerialTCPListener::addressDescription(QHostAddress("::1")), "::1");
}

} // namespace
