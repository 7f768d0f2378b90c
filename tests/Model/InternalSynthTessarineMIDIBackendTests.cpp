/*
 * Runs the synth backend over a recording sampler, so that what reaches the engine can be read
 * back as lines of text. The sampler inside the backend writes to one shared Calls record, and the
 * tests also set running and startFailure there to act as a stopped or broken engine.
 * Half-received messages stay in the backend between send() calls, so the calls within one test
 * build on each other.
 */
#include <gtest/gtest.h>

#include "FakeMIDI.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"

namespace {

using Log = std::vector<std::string>;

struct SynthFixture : testing::Test {
    // Has to be declared before backend: members are initialised in declaration order, and the
    // sampler is built from this pointer.
    std::shared_ptr<RecordingSampler::Calls> calls = std::make_shared<RecordingSampler::Calls>();
    InternalSynthTessarineMIDIBackend backend{std::make_unique<RecordingSampler>(calls)};

    TessarineMIDIResult send(Bytes bytes) { return backend.send(bytes); }
};

TEST_F(SynthFixture, OneOutputThatIsItself) {
    EXPECT_EQ(backend.backendName(), "Built-in Synth");
    EXPECT_TRUE(backend.isAvailable());
    EXPECT_EQ(backend.selectedOutputName(), "Built-in Synth");
    EXPECT_EQ(backend.outputDevices(), (std::vector<TessarineMIDIDevice>{{0, "Built-in Synth", true}}));
    EXPECT_FALSE(backend.selectOutput(0));
    auto error = backend.selectOutput(1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "MIDI output device #1 is not available.");
    EXPECT_EQ(backend.statusLines(),
              (Log{"Backend: Built-in Synth", "Available: yes", "Selected output: Built-in Synth"}));
}

TEST_F(SynthFixture, PlaysMessagesByTheirLength) {
    EXPECT_FALSE(send({0x90, 0x3C}));
    EXPECT_TRUE(calls->log.empty()); // a split note-on waits for its last byte
    // 0x64 completes the waiting note-on, and C1 needs only one data byte. F8 and F6 leave nothing
    // in the log. The seven-byte SysEx is logged as sysex, while the two- and three-byte ones go
    // out as plain events.
    EXPECT_FALSE(send(
        {0x64, 0xC1, 0x05, 0xF8, 0xF6, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xF0, 0xF7, 0xF0, 0x01, 0xF7}));
    EXPECT_EQ(calls->log, (Log{"event 90 3C 64", "event C1 05", "sysex F0 7E 7F 09 01 F7", "event F0 F7",
                               "event F0 01 F7"}));
}

TEST_F(SynthFixture, ResetSendsAllNotesOffThenAllSoundOffOnEachChannelAndClearsTheParser) {
    EXPECT_FALSE(send({0x90, 0x3C}));
    EXPECT_FALSE(backend.reset());
    Log expected;
    for (int channel = 0; channel < 16; ++channel) {
        expected.push_back("cc 123 0 ch " + std::to_string(channel));
        expected.push_back("cc 120 0 ch " + std::to_string(channel));
    }
    EXPECT_EQ(calls->log, expected);
    calls->log.clear();
    EXPECT_FALSE(send({0x64})); // the half note-on is gone, and so is the running status
    EXPECT_TRUE(calls->log.empty());
}

TEST_F(SynthFixture, RestartsAStoppedEngineBeforePlaying) {
    calls->running = false;
    EXPECT_FALSE(send({0x90, 0x3C, 0x64}));
    EXPECT_EQ(calls->starts, 1);
    EXPECT_EQ(calls->log, Log{"event 90 3C 64"});

    calls->running = false;
    calls->startFailure = "The audio output could not be started.";
    // A failed start comes back as the error and the note-off is not played, so the log keeps its
    // single earlier entry.
    auto error = send({0x80, 0x3C, 0x00});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "The audio output could not be started.");
    EXPECT_EQ(calls->log.size(), 1u);
}

TEST(InternalSynthTessarineMIDIBackend, ConstructionFailsWhenTheEngineCannotStart) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    calls->running = false;
    calls->startFailure = "no audio";
    EXPECT_THROW(InternalSynthTessarineMIDIBackend{std::make_unique<RecordingSampler>(calls)},
                 std::runtime_error);
}

} // namespace
