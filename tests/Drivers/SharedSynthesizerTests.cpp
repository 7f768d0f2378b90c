#include <gtest/gtest.h>

#include <stdexcept>

#include "Drivers/SharedSynthesizer.h"
#include "FakeMIDI.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"

namespace {

using Log = std::vector<std::string>;

// Two hosts' backends on one synthesizer: nothing is built while they are made or silenced, the
// first sound builds it once, and both play on it.
TEST(SharedSynthesizer, IsBuiltOnceAtTheFirstSoundOfAnyBackend) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    int builds = 0;
    SharedSynthesizer synthesizer([&] {
        ++builds;
        return std::make_unique<RecordingSampler>(calls);
    });
    InternalSynthTessarineMIDIBackend serial(synthesizer.sampler());
    InternalSynthTessarineMIDIBackend network(synthesizer.sampler());
    EXPECT_FALSE(serial.reset());
    EXPECT_FALSE(network.reset());
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(synthesizer.isBuilt());
    EXPECT_TRUE(calls->log.empty());

    EXPECT_FALSE(serial.send(Bytes{0x90, 0x3C, 0x64}));
    EXPECT_FALSE(network.send(Bytes{0x80, 0x3C, 0x00}));
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(synthesizer.isBuilt());
    EXPECT_EQ(calls->log, (Log{"event 90 3C 64", "event 80 3C 00"}));

    calls->log.clear();
    EXPECT_FALSE(network.reset()); // now there is something to silence
    EXPECT_EQ(calls->log.size(), 32u);
}

// A synthesizer that cannot be built is no backend failure until it is needed; then the backend
// says why, and builds it as soon as it can.
TEST(SharedSynthesizer, AFailedBuildIsReportedAndTriedAgain) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    int attempts = 0;
    SharedSynthesizer synthesizer([&]() -> std::unique_ptr<MIDISampler> {
        if (++attempts <= 2) {
            throw std::runtime_error("The SoundFont could not be loaded.");
        }
        return std::make_unique<RecordingSampler>(calls);
    });
    InternalSynthTessarineMIDIBackend backend(synthesizer.sampler());
    EXPECT_EQ(attempts, 0);

    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C, 0x64})); // the note that asked for it is lost
    EXPECT_EQ(attempts, 1);
    const TessarineMIDIResult failure = backend.send(Bytes{0x90, 0x3E, 0x64});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorDescription(), "The SoundFont could not be loaded.");
    EXPECT_EQ(attempts, 2);

    EXPECT_FALSE(backend.send(Bytes{0x90, 0x40, 0x64}));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(calls->log, Log{"event 90 40 64"});
}

} // namespace
