// The TCP transport against a fake guest on real loopback sockets. The guest's side runs on a
// thread of its own with bounded waits; the driver and its host run on this thread's event loop.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "Drivers/QtScheduler.h"
#include "Drivers/TessarineTCPDriver.h"
#include "FakeEnvironment.h"
#include "FakeGuest.h"
#include "Model/Engine/TessarineHost.h"
#include "QtTestApplication.h"

namespace {

constexpr int eventLoopGuardMs = 15000;

// The real scheduler (the driver runs on the event loop), a fixed clock and a captured console.
struct DriverFixture {
    DriverFixture() { qtTestApplication(); }

    QtScheduler scheduler;
    ManualClock clock;
    CapturingConsole console;
    TessarineTCPDriver driver{TessarineHostEnvironment{scheduler, clock, console, {}, {}}};

    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, eventLoopGuardMs);
    }

    // Runs the guest's part on its own thread while this thread serves the event loop.
    void playGuest(const std::function<void()>& script) {
        std::atomic<bool> done{false};
        std::thread guest([&] {
            script();
            done = true;
        });
        bool finished = waitFor([&] { return done.load(); });
        guest.join();
        EXPECT_TRUE(finished);
    }

    bool printed(const std::string& line) const {
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }

    // Connects to the guest and waits until the guest has accepted the connection and the driver has
    // seen it open: the guest's accept can return before the driver's socket leaves its connecting
    // state, and a reply written in between would be refused.
    void connectTo(FakeGuest& guest) {
        driver.connect(QStringLiteral("127.0.0.1"), guest.port());
        playGuest([&] { ASSERT_TRUE(guest.acceptHost()); });
        EXPECT_TRUE(waitFor([&] {
            // A socket of an earlier connection may still wait for its deletion, closed.
            const auto sockets = driver.findChildren<QTcpSocket*>();
            return std::any_of(sockets.begin(), sockets.end(), [](const QTcpSocket* socket) {
                return socket->state() == QAbstractSocket::ConnectedState;
            });
        }));
    }
};

// A device that takes at most `chunk` bytes per write, like a stream whose buffer is nearly full.
class ChunkingDevice : public QIODevice {
  public:
    explicit ChunkingDevice(qint64 chunk, qint64 limit = -1) : chunk_(chunk), limit_(limit) {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;
    int writes = 0;

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        ++writes;
        qint64 count = std::min(length, chunk_);
        if (limit_ >= 0) {
            count = std::min(count, limit_ - written.size());
        }
        written.append(data, count);
        return count;
    }

  private:
    qint64 chunk_;
    qint64 limit_;
};

} // namespace

TEST(TessarineTCPDriver, NewDriverIsStoppedWithTheDefaultPort) {
    DriverFixture f;
    EXPECT_TRUE(f.driver.ipAddress().isEmpty());
    EXPECT_EQ(f.driver.ipPort(), 6809u);
    EXPECT_FALSE(f.driver.logging());
    EXPECT_FALSE(f.driver.connected());
    EXPECT_FALSE(f.driver.connectionRequested());
    EXPECT_EQ(f.driver.host().delegate(), &f.driver);
}

TEST(TessarineTCPDriver, AddressAndPortAnnounceEachRealChange) {
    DriverFixture f;
    QSignalSpy addresses(&f.driver, &TessarineTCPDriver::ipAddressChanged);
    QSignalSpy ports(&f.driver, &TessarineTCPDriver::ipPortChanged);
    f.driver.configure(QStringLiteral("coco.local"), 6809, false); // the default port
    f.driver.configure(QStringLiteral("coco.local"), 6809, true);
    EXPECT_EQ(addresses.count(), 1);
    EXPECT_EQ(ports.count(), 0);
    f.driver.configure(QStringLiteral("coco.local"), 6810, false);
    EXPECT_EQ(addresses.count(), 1);
    ASSERT_EQ(ports.count(), 1);
    EXPECT_EQ(ports.at(0).at(0).toUInt(), 6810u);
    EXPECT_EQ(f.driver.property("ipAddress").toString(), QStringLiteral("coco.local"));
    EXPECT_EQ(f.driver.property("ipPort").toUInt(), 6810u);
}

// The guest is served, then goes away in the middle of an operation, closing its end in order or
// resetting the connection: either way the stream's end is said once, the half operation is dropped
// and no new connection is attempted.
TEST(TessarineTCPDriver, ServesTheGuestAndEndsWhenTheGuestClosesOrResets) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        DriverFixture f;
        FakeGuest guest;
        f.connectTo(guest);
        EXPECT_TRUE(f.driver.connected());
        EXPECT_TRUE(f.driver.connectionRequested());

        f.playGuest([&] {
            ASSERT_TRUE(guest.send({0x5A, 0x01}));
            EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0xFF}));
            ASSERT_TRUE(guest.send({0x5A})); // half an operation, then the guest goes away
        });
        ASSERT_TRUE(f.waitFor([&] { return !f.driver.host().serialBuffer().empty(); }));
        if (reset) {
            guest.resetConnection();
        } else {
            guest.closeConnection();
        }

        ASSERT_TRUE(f.waitFor([&] { return !f.driver.connected(); }));
        EXPECT_EQ(f.console.lines, std::vector<std::string>{"Stream ended"});
        EXPECT_FALSE(f.driver.lastError().isEmpty());
        EXPECT_FALSE(f.driver.connectionRequested());
        EXPECT_TRUE(f.driver.host().serialBuffer().empty());
        EXPECT_TRUE(f.driver.host().isAtDiskChangeBoundary());
        // No new connection is attempted.
        QCoreApplication::processEvents();
        EXPECT_FALSE(guest.acceptHost(std::chrono::milliseconds(0)));
    }
}

TEST(TessarineTCPDriver, ConnectionThatCannotOpenIsReportedAndLeavesTheDriverStopped) {
    DriverFixture f;
    std::uint16_t closedPort;
    {
        FakeGuest probe;
        closedPort = probe.port();
    }
    bool wasConnected = false;
    QObject::connect(&f.driver, &TessarineTCPDriver::connectedChanged,
                     [&](bool value) { wasConnected |= value; });
    f.driver.connect(QStringLiteral("127.0.0.1"), closedPort);
    ASSERT_TRUE(f.waitFor([&] { return !f.driver.connectionRequested(); }));
    EXPECT_FALSE(f.driver.connected());
    EXPECT_TRUE(f.printed("Stream error: Connection refused")) << testing::PrintToString(f.console.lines);
    // The flag was up while the connection was being opened, as for any connect().
    EXPECT_TRUE(wasConnected);
}

TEST(TessarineTCPDriver, AddressesThatCannotBeUsedAreReportedAndLeaveTheDriverStopped) {
    DriverFixture f;
    f.driver.connect(QStringLiteral("127.0.0.1"), 70000);
    EXPECT_FALSE(f.driver.connected());
    EXPECT_FALSE(f.driver.connectionRequested());
    EXPECT_TRUE(f.printed("Stream error: Port 70000 is out of range"));

    f.driver.connect(QString(), 6809);
    ASSERT_TRUE(f.waitFor([&] { return !f.driver.connectionRequested(); }));
    EXPECT_FALSE(f.driver.connected());
    ASSERT_EQ(f.console.lines.size(), 2u);
    EXPECT_EQ(f.console.lines[1].rfind("Stream error: ", 0), 0u) << f.console.lines[1];
}

TEST(TessarineTCPDriver, BurstReachesTheHostInOrderInBlocksOfAtMost1024Bytes) {
    DriverFixture f;
    FakeGuest guest;
    f.connectTo(guest);

    // Fast writes to the MIDI channel: two-byte frames whose data bytes the host keeps in order.
    FakeGuest::Bytes burst;
    Bytes midiBytes;
    for (std::size_t i = 0; i < 1500; ++i) {
        midiBytes.push_back(static_cast<std::uint8_t>(i % 251));
        burst.push_back(0x8E);
        burst.push_back(midiBytes.back());
    }
    // The host announces its statistics once at the end of each block it is handed (every block
    // starts an operation, which sets the last code). What it has taken in by then, two bytes per
    // frame served plus a code still waiting for its data byte, is where that block ended.
    std::vector<std::size_t> blockEnds{0};
    TessarineHost& host = f.driver.host();
    auto subscription = host.subscribe([&](TessarineHost::Field field) {
        const std::size_t takenIn = 2 * host.midiBufferedData().size() + host.serialBuffer().size();
        if (field == TessarineHost::Field::statistics && takenIn != blockEnds.back()) {
            blockEnds.push_back(takenIn);
        }
    });
    f.playGuest([&] { ASSERT_TRUE(guest.send(burst)); });
    ASSERT_TRUE(f.waitFor([&] { return blockEnds.back() >= burst.size(); }));

    for (std::size_t i = 1; i < blockEnds.size(); ++i) {
        EXPECT_LE(blockEnds[i] - blockEnds[i - 1], 1024u) << "block " << i;
    }
    EXPECT_GE(blockEnds.size() - 1, 3u);
    EXPECT_EQ(blockEnds.back(), burst.size());
    EXPECT_EQ(host.midiBufferedData(), midiBytes);
    EXPECT_TRUE(host.serialBuffer().empty());
}

TEST(TessarineTCPDriver, ReplyAcceptedInPartsIsWrittenWholeAndInOrder) {
    QByteArray reply;
    for (int i = 0; i < 300; ++i) {
        reply.append(static_cast<char>(i));
    }
    ChunkingDevice device(150);
    EXPECT_TRUE(TessarineTCPDriver::writeWhole(
        device, ByteView(reinterpret_cast<const std::uint8_t*>(reply.constData()), reply.size())));
    EXPECT_EQ(device.writes, 2);
    EXPECT_EQ(device.written, reply);

    ChunkingDevice full(150, 200); // takes 200 bytes, then nothing
    EXPECT_FALSE(TessarineTCPDriver::writeWhole(
        full, ByteView(reinterpret_cast<const std::uint8_t*>(reply.constData()), reply.size())));
    EXPECT_EQ(full.written, reply.left(200));

    // Through the driver's own send path: a reply larger than a loopback connection holds while the
    // guest is not reading is taken by the system only in part; the rest waits in the socket, and the
    // guest reads the whole reply in order.
    DriverFixture f;
    FakeGuest guest;
    f.connectTo(guest);
    Bytes large(8u << 20);
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    f.driver.dataAvailable(f.driver.host(), large);
    std::optional<Bytes> received;
    f.playGuest([&] { received = guest.receive(large.size(), std::chrono::seconds(60)); });
    ASSERT_TRUE(received);
    EXPECT_TRUE(*received == large) << "the reply arrived changed or out of order";
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(TessarineTCPDriver, ReplyWithoutAConnectionIsDroppedSilently) {
    DriverFixture f;
    Bytes reply{1, 2, 3};
    f.driver.dataAvailable(f.driver.host(), reply);
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(TessarineTCPDriver, ConfigureStopsAConnectedDriverAndDoesNotReconnect) {
    DriverFixture f;
    FakeGuest guest;
    f.connectTo(guest);
    QUuid generation = f.driver.streamGeneration();

    f.driver.configure(QStringLiteral("127.0.0.1"), 6810, true);
    EXPECT_FALSE(f.driver.connected());
    EXPECT_FALSE(f.driver.connectionRequested());
    EXPECT_NE(f.driver.streamGeneration(), generation);
    EXPECT_EQ(f.driver.ipPort(), 6810u);
    EXPECT_TRUE(f.driver.logging());
    f.playGuest([&] { EXPECT_TRUE(guest.waitForHostClose()); });
    EXPECT_TRUE(f.console.lines.empty());
}

TEST(TessarineTCPDriver, ReconnectingDropsTheOldConnectionAndItsHalfFrame) {
    DriverFixture f;
    FakeGuest first;
    f.connectTo(first);
    f.playGuest([&] { ASSERT_TRUE(first.send({0x5A})); });
    ASSERT_TRUE(f.waitFor([&] { return !f.driver.host().serialBuffer().empty(); }));
    QUuid generation = f.driver.streamGeneration();

    FakeGuest second;
    f.connectTo(second);
    EXPECT_NE(f.driver.streamGeneration(), generation);
    EXPECT_TRUE(f.driver.connected());
    EXPECT_TRUE(f.driver.host().serialBuffer().empty());
    f.playGuest([&] {
        EXPECT_TRUE(first.waitForHostClose());
        // Bytes on the old connection never reach the host.
        first.send({0x23});
        ASSERT_TRUE(second.send({0x5A, 0x02}));
        EXPECT_EQ(second.receive(1), (FakeGuest::Bytes{0xFF}));
    });
    EXPECT_EQ(f.driver.host().guestCapabilityByte(), 0x02);
    EXPECT_TRUE(f.driver.host().log().empty()); // no OP_TIME line
}

TEST(TessarineTCPDriver, LoggingDumpsBothDirections) {
    DriverFixture f;
    FakeGuest guest;
    f.driver.configure(QStringLiteral("127.0.0.1"), guest.port(), true);
    f.driver.connect();
    f.playGuest([&] {
        ASSERT_TRUE(guest.acceptHost());
        ASSERT_TRUE(guest.send({0x5A, 0x01}));
        EXPECT_EQ(guest.receive(1), (FakeGuest::Bytes{0xFF}));
    });
    EXPECT_TRUE(f.printed("->5a01" + std::string(36, ' ') + "Z.")) << testing::PrintToString(f.console.lines);
    EXPECT_TRUE(f.printed("<-ff" + std::string(38, ' ') + ".")) << testing::PrintToString(f.console.lines);
}
