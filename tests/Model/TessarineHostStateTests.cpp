#include <gtest/gtest.h>

#include <functional>

#include "HostTestSupport.h"
#include "Model/Commands/TextCommandInterpreter.h"
#include "Model/MIDI/NullTessarineMIDIBackend.h"
#include "Model/Printer/TessarinePrinterBackend.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"

using namespace std::chrono_literals;

TEST(TessarineHostState, NewHostDefaults) {
    HostFixture f;
    TessarineHost& host = *f.host;
    EXPECT_EQ(host.statistics(), TessarineStatistics{});
    EXPECT_EQ(host.driveActivities(), defaultDriveActivities());
    EXPECT_EQ(host.midiState(), "Idle");
    // The status shows the backend from the start, also for a transport's host.
    EXPECT_EQ(host.midiBackend()->backendName(), "Unavailable");
    EXPECT_EQ(host.midiMonitorStatus().state, "Idle");
    EXPECT_EQ(host.midiMonitorStatus().backendName, host.midiBackend()->backendName());
    EXPECT_EQ(host.midiMonitorStatus().statusLines, host.midiBackend()->statusLines());
    EXPECT_EQ(host.printerStatus(), TessarinePrinterStatus{});
    EXPECT_EQ(host.printerBackend()->name(), "Raw Memory Printer");
    EXPECT_FALSE(host.rfmRootPath().empty());
    EXPECT_EQ(host.delegate(), &f.delegate);
    EXPECT_TRUE(host.isAtDiskChangeBoundary());
    // It serves the guest's first operation.
    f.send({TessarineHost::OPNOP});
    EXPECT_EQ(f.delegate.completions, std::vector<std::uint8_t>{TessarineHost::OPNOP});
}

TEST(TessarineHostState, MIDIBackendComesFromTheEnvironment) {
    FakeEnvironment env;
    auto backend = std::make_shared<NullTessarineMIDIBackend>();
    TessarineHost host({env.scheduler, env.clock, env.console, [backend] { return backend; }, {}});
    EXPECT_EQ(host.midiBackend(), backend);
    EXPECT_EQ(host.delegate(), nullptr);
}

TEST(TessarineHostState, DriveNumbersOutsideTheLightsChangeNothing) {
    HostFixture f;
    std::vector<TessarineHost::Field> changes;
    auto s = f.host->subscribe([&](TessarineHost::Field p) { changes.push_back(p); });
    f.host->markDriveActivity(4, true, true);
    f.host->markDriveActivity(-1, true, true);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(f.host->driveActivities(), defaultDriveActivities());
    EXPECT_EQ(f.env.scheduler.pendingTimers(), 0u);
}

TEST(TessarineHostState, ReadLightStaysOnUntilLastPulseIsOld) {
    HostFixture f;
    f.host->markDriveActivity(1, true, false);
    EXPECT_TRUE(f.host->driveActivities()[1].isReading);
    f.env.scheduler.advance(100ms);
    f.host->markDriveActivity(1, true, false);
    f.env.scheduler.advance(100ms); // 0.2 s after the first pulse
    EXPECT_TRUE(f.host->driveActivities()[1].isReading);
    f.env.scheduler.advance(79ms);
    EXPECT_TRUE(f.host->driveActivities()[1].isReading);
    f.env.scheduler.advance(1ms); // 0.18 s after the second
    EXPECT_FALSE(f.host->driveActivities()[1].isReading);
}

TEST(TessarineHostState, ManyPulsesShareTheLampsOneTimer) {
    HostFixture f;
    for (int i = 0; i < 100; ++i) {
        f.host->markDriveActivity(0, true, false);
        f.env.scheduler.advance(1ms);
    }
    EXPECT_EQ(f.env.scheduler.pendingTimers(), 1u);
    f.env.scheduler.advance(178ms); // 0.179 s after the last pulse
    EXPECT_TRUE(f.host->driveActivities()[0].isReading);
    f.env.scheduler.advance(1ms);
    EXPECT_FALSE(f.host->driveActivities()[0].isReading);
    EXPECT_EQ(f.env.scheduler.pendingTimers(), 0u);
}

TEST(TessarineHostState, ReadAndWriteLightsAreIndependent) {
    HostFixture f;
    f.host->markDriveActivity(2, true, false);
    f.env.scheduler.advance(100ms);
    f.host->markDriveActivity(2, false, true);
    EXPECT_EQ(f.host->driveActivities()[2], (TessarineDriveActivity{2, true, true}));
    f.env.scheduler.advance(80ms);
    EXPECT_EQ(f.host->driveActivities()[2], (TessarineDriveActivity{2, false, true}));
    f.env.scheduler.advance(100ms);
    EXPECT_EQ(f.host->driveActivities()[2], (TessarineDriveActivity{2, false, false}));
    // Both flags in one call light both lights, and both go out 0.18 s later.
    f.host->markDriveActivity(0, true, true);
    EXPECT_EQ(f.host->driveActivities()[0], (TessarineDriveActivity{0, true, true}));
    f.env.scheduler.advance(180ms);
    EXPECT_EQ(f.host->driveActivities()[0], (TessarineDriveActivity{0, false, false}));
}

TEST(TessarineHostState, PulseFromAnotherThreadIsMovedToTheMainThread) {
    HostFixture f;
    std::thread([&] { f.host->markDriveActivity(3, false, true); }).join();
    EXPECT_FALSE(f.host->driveActivities()[3].isWriting);
    f.env.scheduler.runPosted();
    EXPECT_TRUE(f.host->driveActivities()[3].isWriting);
}

TEST(TessarineHostState, GuestSessionResetClearsSessionStateAndKeepsTheRest) {
    HostFixture f;
    TessarineHost& host = *f.host;
    // The guest: a mount of a five-byte name (one it may not use), capability byte 0x20, channels
    // 1, 2 and the MIDI channel open, three raw MIDI bytes, a fast write on channel 3, then a poll
    // (the last operation served is 0x43).
    f.send({0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01});
    ASSERT_EQ(host.nameLength(), 5);
    f.send({0x5A, 0x20});
    f.send({0x45, 0x01});
    f.send({0x45, 0x02});
    f.send({0x45, 0x0E});
    f.send({0x64, 0x0E, 0x03, 0x90, 0x40, 0x7F});
    f.send({0x83, 0x20});
    f.send({0x43});
    ASSERT_EQ(host.guestCapabilityByte(), 0x20);
    ASSERT_EQ(host.midiStreamMode(), TessarineHost::MIDIStreamMode::raw);
    ASSERT_EQ(host.midiBytesReceived(), 3);
    ASSERT_EQ(host.midiBufferedData().size(), 3u);
    ASSERT_NE(host.midiState(), "Idle");
    host.setLog("kept\n");
    host.setHDBDOSMapping(true);
    host.setDetailedOpcodeLogging(true);
    host.textCommands().processTessarineAPICommand("ts config set key value");
    auto counted = host.statistics();
    counted.readCount = 9;
    host.setStatistics(counted);
    host.setPrinterOutputPath("/tmp/x");
    host.markDriveActivity(1, true, false);
    f.send({0x85}); // a partial fast write

    host.resetGuestSessionState();

    EXPECT_EQ(host.statistics(), TessarineStatistics{});
    EXPECT_TRUE(host.isAtDiskChangeBoundary());
    EXPECT_EQ(host.fastwriteChannel(), 0);
    EXPECT_EQ(host.guestCapabilityByte(), 0);
    EXPECT_TRUE(host.virtualSerial().openVirtualSerialChannels().empty());
    EXPECT_EQ(host.midiState(), "Idle");
    EXPECT_EQ(host.midiBytesReceived(), 0);
    EXPECT_TRUE(host.midiBufferedData().empty());
    EXPECT_EQ(host.midiStreamMode(), TessarineHost::MIDIStreamMode::undetermined);
    EXPECT_FALSE(host.printerOutputPath().has_value());
    EXPECT_EQ(host.driveActivities(), defaultDriveActivities());
    // Kept.
    EXPECT_EQ(host.log(), "kept\n");
    EXPECT_TRUE(host.hdbDOSMapping());
    EXPECT_TRUE(host.detailedOpcodeLogging());
    EXPECT_EQ(host.textCommands().processTessarineAPICommand("ts config show key"),
              "OK command successful\n\rkey = value\r\n");
    EXPECT_EQ(host.nameLength(), 5);
    EXPECT_EQ(host.currentTransaction(), 0x43);

    // A light pulse scheduled before the reset clears nothing afterwards: drive 1 lit again
    // 0.1 s after the pulse before the reset stays lit when that pulse's 0.18 s are over.
    f.env.scheduler.advance(100ms);
    host.markDriveActivity(1, true, false);
    f.env.scheduler.advance(80ms);
    EXPECT_TRUE(host.driveActivities()[1].isReading);
    f.env.scheduler.advance(100ms);
    EXPECT_FALSE(host.driveActivities()[1].isReading);
    host.markDriveActivity(2, true, false);
    f.env.scheduler.advance(200ms);
    EXPECT_FALSE(host.driveActivities()[2].isReading);
}

TEST(TessarineHostState, AChannelLampPulsedBeforeAResetDoesNotPutOutOneLitAfterIt) {
    HostFixture f;
    auto& host = *f.host;
    host.virtualSerial().pulseVirtualSerialChannel(3, true);
    host.resetGuestSessionState();
    EXPECT_FALSE(host.virtualSerial().virtualSerialChannels()[2].incomingActive);
    f.env.scheduler.advance(100ms);
    host.virtualSerial().pulseVirtualSerialChannel(3, true);
    // The first pulse's 0.22 s are over; the lamp lit after the reset keeps its own time.
    f.env.scheduler.advance(150ms);
    EXPECT_TRUE(host.virtualSerial().virtualSerialChannels()[2].incomingActive);
    f.env.scheduler.advance(100ms);
    EXPECT_FALSE(host.virtualSerial().virtualSerialChannels()[2].incomingActive);
}

// The lamps' timers run on the scheduler's steady time, their deadlines on the host's wall clock. A
// wall clock set back while a lamp is lit (a time correction) leaves it lit about a pulse more,
// not until the clock has caught up again.
TEST(TessarineHostState, LampsGoOutWhenTheWallClockIsSetBackWhileTheyAreLit) {
    struct Lamp {
        const char* what;
        std::function<void(TessarineHost&)> pulse;
        std::function<bool(const TessarineHost&)> lit;
    };
    const Lamp lamps[] = {
        {"drive read lamp", [](TessarineHost& host) { host.markDriveActivity(1, true, false); },
         [](const TessarineHost& host) { return host.driveActivities()[1].isReading; }},
        {"channel incoming lamp",
         [](TessarineHost& host) { host.virtualSerial().pulseVirtualSerialChannel(3, true); },
         [](const TessarineHost& host) {
             return host.virtualSerial().virtualSerialChannels()[2].incomingActive;
         }},
    };
    for (const Lamp& lamp : lamps) {
        SCOPED_TRACE(lamp.what);
        FakeEnvironment env;
        ManualClock wall;
        RecordingDelegate delegate;
        TessarineHost host({env.scheduler, wall, env.console}, &delegate);
        lamp.pulse(host);
        ASSERT_TRUE(lamp.lit(host));
        wall.set(wall.now() - std::chrono::hours(1));
        for (int step = 0; step < 20; ++step) {
            wall.advance(50ms);
            env.scheduler.advance(50ms);
        }
        EXPECT_FALSE(lamp.lit(host));
        EXPECT_EQ(env.scheduler.pendingTimers(), 0u);
    }
}

TEST(TessarineHostState, ResetNotifiesOnlyRealChanges) {
    HostFixture f;
    std::vector<TessarineHost::Field> changes;
    auto s = f.host->subscribe([&](TessarineHost::Field p) { changes.push_back(p); });
    f.host->resetGuestSessionState();
    // A fresh host: only the statistics (a record without equality) are announced; the MIDI
    // status was built when the host was made.
    using Field = TessarineHost::Field;
    EXPECT_EQ(changes, std::vector<Field>{Field::statistics});
    changes.clear();
    f.host->resetGuestSessionState();
    EXPECT_EQ(changes, std::vector<Field>{Field::statistics});
}
