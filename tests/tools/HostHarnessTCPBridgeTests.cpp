// The guest's TCP bridges through the host harness, which builds the application's services: the
// guest listens on a port, an outside program connects, the guest joins the connection and bytes
// cross both ways on loopback.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "FakeGuest.h"
#include "TestApplication.h"

namespace {

// Plays both parties of a bridge: Guest exchanges channel frames with the harness over the
// FakeGuest connection, and a plain socket is the outside program. Channel 1 listens and is told
// the number of the new connection; channel 2 joins that number and carries the data. The guest
// has to ask for its input, so readUntil keeps polling until the expected text has arrived. Each
// command's answer is awaited before the next step, because connecting needs the listener and
// joining needs the announced connection.
QCoreApplication& application() {
    return testApplication();
}

using Clock = std::chrono::steady_clock;
// Each wait that uses this counts its 20 seconds afresh; a single receive inside it still has
// FakeGuest's own, shorter timeout.
constexpr auto deadline = std::chrono::seconds(20);

// A port nobody listens on now.
std::uint16_t freePort() {
    // The port is left at 0 for bind, so the system chooses one and getsockname reports it. The
    // socket is closed again because the harness has to listen on that number itself.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The guest's side of the virtual serial channels, over the fake guest's connection.
struct Guest {
    FakeGuest& wire;

    // ASSERT_TRUE works only in functions returning void, and on failure it leaves just this
    // helper, not the calling test.
    void open(std::uint8_t channel) { ASSERT_TRUE(wire.send({0x45, channel})); }
    void write(std::uint8_t channel, const std::string& text) {
        // The length is a single byte, so one call can carry at most 255 characters.
        FakeGuest::Bytes frame{0x64, channel, static_cast<std::uint8_t>(text.size())};
        frame.insert(frame.end(), text.begin(), text.end());
        ASSERT_TRUE(wire.send(frame));
    }
    // Polls and reads until the channel has delivered `expected` (other channels' bytes are dropped).
    bool readUntil(std::uint8_t channel, const std::string& expected) {
        // The text is gathered anew for each call. Bytes that arrive together with the expected
        // text are not kept for the next call.
        std::string received;
        const auto end = Clock::now() + deadline;
        while (Clock::now() < end) {
            if (!wire.send({0x43})) {
                return false;
            }
            const auto answer = wire.receive(2);
            if (!answer) {
                return false;
            }
            const std::uint8_t code = (*answer)[0];
            // For channel 1, code 0x02 means that the second byte is itself the data, while 0x12
            // means that it is a count of bytes to fetch with 0x63.
            if (code == channel + 1) {
                received.push_back(static_cast<char>((*answer)[1]));
            } else if (code == channel + 0x11) {
                const std::uint8_t count = (*answer)[1];
                if (!wire.send({0x63, channel, count})) {
                    return false;
                }
                const auto bytes = wire.receive(count);
                if (!bytes) {
                    return false;
                }
                received.append(bytes->begin(), bytes->end());
            } else if (code >= 0x11 && code <= 0x1F) {
                const std::uint8_t count = (*answer)[1];
                // Another channel's bytes are fetched only to be dropped: while channel 2 is read,
                // code 0x12 gives channel 0x12 - 0x11 = 1. The answer must be taken off the wire,
                // or the next poll would read it as its own.
                wire.send({0x63, static_cast<std::uint8_t>(code - 0x11), count});
                wire.receive(count);
            }
            if (received.find(expected) != std::string::npos) {
                return true;
            }
        }
        ADD_FAILURE() << "channel " << int(channel) << " gave \"" << received << "\"";
        return false;
    }
};

} // namespace

TEST(HostHarness, GuestListensJoinsAnOutsideConnectionAndBridgesBytesBothWays) {
    application();
    FakeGuest wire;
    QProcess harness;
    harness.start(QStringLiteral(HOST_HARNESS_PATH),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(wire.port())});
    ASSERT_TRUE(wire.acceptHost());
    Guest guest{wire};
    const std::uint16_t port = freePort();

    guest.open(1);
    guest.write(1, "tcp listen " + std::to_string(port) + "\r");
    ASSERT_TRUE(guest.readUntil(1, "SUCCESS\n\r"));

    int outside = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(outside, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The leading 1 is the connection's number, not the channel's; "tcp join 1" on channel 2
    // refers to it.
    ASSERT_TRUE(guest.readUntil(1, "1 " + std::to_string(port) + " 127.0.0.1\n\r"));

    guest.open(2);
    guest.write(2, "tcp join 1\r");
    ASSERT_TRUE(guest.readUntil(2, "SUCCESS\n\r"));

    // With MSG_NOSIGNAL a closed connection makes send fail the assertion instead of ending the
    // test program with SIGPIPE.
    ASSERT_EQ(::send(outside, "hello", 5, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(guest.readUntil(2, "hello"));

    guest.write(2, "from guest");
    std::string fromGuest;
    const auto end = Clock::now() + deadline;
    // TCP may deliver the text in pieces, so they are joined until it is complete. Polling for one
    // second at a time lets the loop notice the deadline.
    while (fromGuest.find("from guest") == std::string::npos && Clock::now() < end) {
        pollfd waiting{outside, POLLIN, 0};
        if (::poll(&waiting, 1, 1000) > 0) {
            char buffer[64];
            const ssize_t count = ::recv(outside, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            fromGuest.append(buffer, static_cast<std::size_t>(count));
        }
    }
    EXPECT_EQ(fromGuest, "from guest");
    ::close(outside);
    wire.closeConnection();
    harness.waitForFinished(10000);
}
