#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "FakeVirtualSerialTCPNetwork.h"
#include "HostTestSupport.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "TemporaryFolder.h"

using namespace std::chrono_literals;

namespace {

// Bridges the channel to a peer of the in-memory network, so that what the guest writes to it is
// recorded.
std::shared_ptr<FakeVirtualSerialTCPSocket> bridge(TessarineHost& host, FakeVirtualSerialTCPNetwork& network,
                                                   std::uint8_t channel) {
    EXPECT_TRUE(host.virtualSerial().connectVirtualSerialTCP(channel, "example.org", 23));
    return network.sockets.back();
}

// A disk image of 16 sectors, each filled with its own number, mounted as drive 0.
struct DiskFixture : HostFixture {
    TemporaryFolder folder;
    DiskFixture() {
        Bytes image;
        for (int lsn = 0; lsn < 16; ++lsn) {
            image.insert(image.end(), 256, static_cast<std::uint8_t>(lsn));
        }
        host->insertVirtualDisk(0, folder.write("disk.dsk", image));
    }
    // The sector as drive 0 holds it, and the checksum the guest answers a correct read with.
    static Bytes sector(std::uint8_t lsn) { return Bytes(256, lsn); }
    static Bytes checksum(std::uint8_t lsn) {
        const std::uint16_t sum = TessarineHost::compute16BitChecksum(sector(lsn));
        return {static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)};
    }
};

// The answer to a poll when no channel has anything for the guest.
const Bytes quietPoll{0x00, 0x00};

} // namespace

TEST(TessarineHostEngine, TwoOperationsInOneBlockAreBothServed) {
    HostFixture f;
    f.send({TessarineHost::OPNOP, TessarineHost::OPSERREAD});
    EXPECT_EQ(f.delegate.replies, std::vector<Bytes>{quietPoll});
    EXPECT_EQ(f.delegate.completions,
              (std::vector<std::uint8_t>{TessarineHost::OPNOP, TessarineHost::OPSERREAD}));
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST(TessarineHostEngine, FrameDeliveredByteByByteIsHandledOnceAfterItsLastByte) {
    // Two operations of two steps: a sector read (a five-byte request answered with the sector,
    // then the guest's checksum answered with a status) and a mount by name (a two-byte request,
    // then the name answered with the drive).
    struct Case {
        Bytes request;
        std::vector<Bytes> firstReplies;
        Bytes step;
        Bytes lastReply;
        std::vector<std::uint8_t> completions;
    };
    const Case cases[] = {
        {{0xD2, 0x00, 0x00, 0x00, 0x07}, {DiskFixture::sector(7)}, DiskFixture::checksum(7), {0x00}, {}},
        {{0x01, 0x03}, {}, {0x01, 0x01, 0x01}, {0x00}, {0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.request[0]));
        DiskFixture f;
        for (std::size_t i = 0; i < c.request.size(); ++i) {
            EXPECT_TRUE(f.delegate.replies.empty()) << "reply before byte " << i;
            f.send({c.request[i]});
            EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
        }
        EXPECT_EQ(f.delegate.replies, c.firstReplies);
        EXPECT_EQ(f.host->statistics().lastOpCode, c.request[0]);
        // The second step waits without a time limit.
        f.env.scheduler.advance(5s);
        f.send(Bytes(c.step.begin(), c.step.end() - 1));
        EXPECT_FALSE(f.host->isAtDiskChangeBoundary());
        EXPECT_EQ(f.delegate.replies, c.firstReplies);
        f.send({c.step.back()});
        EXPECT_EQ(f.delegate.replies.back(), c.lastReply);
        EXPECT_EQ(f.delegate.replies.size(), c.firstReplies.size() + 1);
        EXPECT_EQ(f.delegate.completions, c.completions);
        EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    }
}

TEST(TessarineHostEngine, UnknownBytesVanishWithoutReplyOrLog) {
    HostFixture f;
    f.send({0x8F, 0x90, 0x9F, TessarineHost::OPSERREAD});
    EXPECT_EQ(f.delegate.replies, std::vector<Bytes>{quietPoll});
    EXPECT_TRUE(f.host->log().empty());
    EXPECT_TRUE(f.env.console.lines.empty());
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
}

TEST(TessarineHostEngine, CodesWithoutAHandlerYetAreUnknownBytes) {
    HostFixture f;
    // 0x10 is in no table row.
    f.send({0x10});
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_TRUE(f.host->serialBuffer().empty());
    EXPECT_EQ(f.host->statistics().lastOpCode, 0x10);
}

TEST(TessarineHostEngine, FastWriteRoutesTheDataByteToItsChannel) {
    struct Case {
        std::uint8_t opcode;
        std::uint8_t channel;
    };
    for (Case c :
         {Case{0x85, 0x05}, Case{0x80, 0x00}, Case{0x8E, 0x0E}, Case{0x91, 0x81}, Case{0x9E, 0x8E}}) {
        FakeEnvironment env;
        RecordingDelegate delegate;
        auto network = std::make_shared<FakeVirtualSerialTCPNetwork>();
        TessarineHost host({env.scheduler, env.clock, env.console, {}, {}, {}, network}, &delegate);
        // Every channel but the MIDI one (which buffers the byte) is bridged; only the right
        // channel's bridge may get the byte.
        std::map<std::uint8_t, std::shared_ptr<FakeVirtualSerialTCPSocket>> bridges;
        for (std::uint8_t channel : {0x00, 0x05, 0x81, 0x8E}) {
            bridges[channel] = bridge(host, *network, channel);
        }
        host.send(Bytes{0x43}); // a poll: the last operation served is 0x43
        delegate.replies.clear();
        delegate.completions.clear();
        Bytes frame{c.opcode, 0x41};
        host.send(frame);
        for (const auto& [channel, recorder] : bridges) {
            EXPECT_EQ(recorder->sent, channel == c.channel ? Bytes{0x41} : Bytes{}) << int(c.opcode);
        }
        EXPECT_EQ(host.midiBufferedData(), c.channel == 0x0E ? Bytes{0x41} : Bytes{}) << int(c.opcode);
        EXPECT_TRUE(delegate.replies.empty());
        // The completion carries the previous handler's code: fast writes leave it.
        EXPECT_EQ(delegate.completions, std::vector<std::uint8_t>{0x43});
        EXPECT_TRUE(host.isAtDiskChangeBoundary());
    }
}

TEST(TessarineHostEngine, FastWriteCodeAloneWaitsForItsDataByte) {
    FakeEnvironment env;
    auto network = std::make_shared<FakeVirtualSerialTCPNetwork>();
    TessarineHost host({env.scheduler, env.clock, env.console, {}, {}, {}, network}, nullptr);
    auto recorder = bridge(host, *network, 0x05);
    host.send(Bytes{0x85});
    EXPECT_TRUE(recorder->sent.empty());
    EXPECT_EQ(host.serialBuffer(), Bytes{0x85});
    EXPECT_EQ(host.fastwriteChannel(), 0x05);
    host.send(Bytes{0x41});
    EXPECT_EQ(recorder->sent, Bytes{0x41});
    EXPECT_TRUE(host.serialBuffer().empty());
}

TEST(TessarineHostEngine, WatchdogKeepsAPartialFirstFrame) {
    DiskFixture f;
    f.send({0xD2, 0x00, 0x00});
    f.env.scheduler.advance(600ms);
    EXPECT_TRUE(f.host->guestTransactionActive());
    EXPECT_EQ(f.host->serialBuffer().size(), 3u);
    f.send({0x00, 0x09});
    EXPECT_EQ(f.delegate.replies, std::vector<Bytes>{DiskFixture::sector(9)});
    EXPECT_EQ(f.host->statistics().readCount, 1);
}

TEST(TessarineHostEngine, WatchdogResetsAnEngineWithNothingWaiting) {
    HostFixture f;
    // The first step of a mount by name takes its two bytes and waits for the name: the buffer is
    // empty and the transaction stays open until the watchdog fires.
    f.send({TessarineHost::OPNAMEOBJMOUNT, 0x05});
    EXPECT_TRUE(f.host->serialBuffer().empty());
    // Consuming stops the watchdog; arm it again as the idle processor would.
    f.host->setupWatchdog();
    EXPECT_TRUE(f.host->guestTransactionActive());
    f.env.scheduler.advance(499ms);
    EXPECT_TRUE(f.host->guestTransactionActive());
    f.env.scheduler.advance(1ms);
    EXPECT_FALSE(f.host->guestTransactionActive());
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    // The next bytes are operations again, not the name.
    f.send({TessarineHost::OPNOP});
    EXPECT_TRUE(f.delegate.replies.empty());
    EXPECT_EQ(f.delegate.completions, std::vector<std::uint8_t>{TessarineHost::OPNOP});
}

// A host destroyed with its watchdog armed (an operation begun) cancels it: nothing is left to run.
TEST(TessarineHostEngine, WatchdogOfADestroyedHostDoesNothing) {
    FakeEnvironment env;
    auto host = std::make_unique<TessarineHost>(
        TessarineHostEnvironment{env.scheduler, env.clock, env.console, {}, {}});
    host->send(Bytes{0x85});
    ASSERT_TRUE(host->watchdogArmed());
    ASSERT_GT(env.scheduler.pendingTimers(), 0u);
    host.reset();
    EXPECT_EQ(env.scheduler.pendingTimers(), 0u);
    env.scheduler.advance(1s);
}

TEST(TessarineHostEngine, TransactionSnapshotDecidesWhetherADriveMatches) {
    HostFixture f;
    common::Uuid identity = common::Uuid::random();
    // Outside a transaction every drive matches.
    EXPECT_TRUE(f.host->transactionMatches(0, identity));
    f.host->beginGuestTransaction();
    // No drive was mounted when the transaction began.
    EXPECT_FALSE(f.host->transactionMatches(0, identity));
    f.host->resetState();
    EXPECT_TRUE(f.host->transactionMatches(0, identity));
}

TEST(TessarineHostEngine, ResetWireFramingDropsBufferedBytes) {
    HostFixture f;
    f.send({0xD6, 0x07, 0x01}); // a remote-file read step, incomplete
    ASSERT_EQ(f.host->currentSubTransaction(), 7);
    f.host->resetWireFramingAfterDisconnect();
    EXPECT_TRUE(f.host->isAtDiskChangeBoundary());
    EXPECT_EQ(f.host->currentSubTransaction(), 0);
}

TEST(TessarineHostEngine, BytesFedBackFromInsideAReplyWaitForTheRunningOperation) {
    // A delegate that answers every reply with four polls, as a loopback guest might.
    struct EchoingDelegate : RecordingDelegate {
        void dataAvailable(TessarineHost& host, ByteView data) override {
            RecordingDelegate::dataAvailable(host, data);
            if (replies.size() < 3) {
                Bytes next(4, TessarineHost::OPSERREAD);
                host.send(next);
            }
        }
    } delegate;
    FakeEnvironment env;
    TessarineHost host({env.scheduler, env.clock, env.console, {}, {}}, &delegate);
    host.send(Bytes{TessarineHost::OPSERREAD});
    EXPECT_EQ(delegate.replies.size(), 9u);
    EXPECT_TRUE(host.serialBuffer().empty());
    EXPECT_TRUE(host.isAtDiskChangeBoundary());
}

TEST(TessarineHostEngine, SnapshotRecordsTheFirstOfTwoDrivesWithOneNumber) {
    HostFixture f;
    auto first = std::make_shared<VirtualDrive>(1);
    auto second = std::make_shared<VirtualDrive>(1);
    f.host->loadProfileDrives({first, second});
    f.host->beginGuestTransaction();
    EXPECT_TRUE(f.host->transactionMatches(*first));
    EXPECT_FALSE(f.host->transactionMatches(*second));
    // A drive mounted during the transaction is refused until it ends.
    auto later = std::make_shared<VirtualDrive>(2);
    f.host->loadProfileDrives({first, second, later});
    EXPECT_FALSE(f.host->transactionMatches(*later));
    f.host->resetState();
    EXPECT_TRUE(f.host->transactionMatches(*later));
    EXPECT_TRUE(f.host->transactionMatches(*second));
}
