#include <gtest/gtest.h>

#include <stdexcept>

#include "Drivers/SharedSynthesizer.h"
#include "FakeMIDI.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"

namespace {

using Log = std::vector<std::string>;

// Holds the jobs given to the worker until the test runs them, as a busy worker would.
struct HeldWorker {
    std::vector<std::function<void()>> jobs;
    SharedSynthesizer::Run run() {
        return [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
    }
    void finish() {
        auto taken = std::move(jobs);
        jobs.clear();
        for (auto& job : taken) {
            job();
        }
    }
};

// Two hosts' backends on one synthesizer: nothing is built while they are made or silenced, the
// first sound builds it once on the worker, what is sent meanwhile waits and plays in order, and
// both play on it.
TEST(SharedSynthesizer, IsBuiltOnceOnTheWorkerAtTheFirstSoundOfAnyBackend) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    int builds = 0;
    HeldWorker worker;
    SharedSynthesizer synthesizer(
        [&] {
            ++builds;
            return std::make_unique<RecordingSampler>(calls);
        },
        worker.run());
    InternalSynthTessarineMIDIBackend serial(synthesizer.sampler());
    InternalSynthTessarineMIDIBackend network(synthesizer.sampler());
    EXPECT_FALSE(serial.reset());
    EXPECT_FALSE(network.reset());
    EXPECT_TRUE(worker.jobs.empty());

    EXPECT_FALSE(serial.send(Bytes{0x90, 0x3C, 0x64}));
    EXPECT_FALSE(network.send(Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x80, 0x3C, 0x00}));
    // Not built on the sending thread, and built once.
    EXPECT_EQ(builds, 0);
    EXPECT_FALSE(synthesizer.isBuilt());
    ASSERT_EQ(worker.jobs.size(), 1u);
    worker.finish();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(synthesizer.isBuilt());
    EXPECT_EQ(calls->log, (Log{"event 90 3C 64", "sysex F0 7E 7F 09 01 F7", "event 80 3C 00"}));

    calls->log.clear();
    EXPECT_FALSE(serial.send(Bytes{0x90, 0x40, 0x64})); // now at once
    EXPECT_EQ(calls->log, Log{"event 90 40 64"});
    EXPECT_FALSE(network.reset()); // now there is something to silence
    EXPECT_EQ(calls->log.size(), 33u);
    EXPECT_TRUE(worker.jobs.empty());
}

// What waits for the build is bounded, and silencing the output before it is built drops it.
TEST(SharedSynthesizer, WaitingMessagesAreBoundedAndASilencingDropsThem) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    HeldWorker worker;
    SharedSynthesizer synthesizer([&] { return std::make_unique<RecordingSampler>(calls); }, worker.run());
    InternalSynthTessarineMIDIBackend backend(synthesizer.sampler());
    for (std::size_t n = 0; n < SharedSynthesizer::queueLimit + 10; ++n) {
        EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C, 0x64}));
    }
    worker.finish();
    EXPECT_EQ(calls->log.size(), SharedSynthesizer::queueLimit);

    SharedSynthesizer silenced([&] { return std::make_unique<RecordingSampler>(calls); }, worker.run());
    InternalSynthTessarineMIDIBackend other(silenced.sampler());
    calls->log.clear();
    EXPECT_FALSE(other.send(Bytes{0x90, 0x3C, 0x64}));
    EXPECT_FALSE(other.reset());
    worker.finish();
    EXPECT_TRUE(silenced.isBuilt());
    EXPECT_TRUE(calls->log.empty());
}

// A synthesizer that cannot be built is no backend failure until it is needed; then the backend
// says why, and builds it again at the next sound.
TEST(SharedSynthesizer, AFailedBuildIsReportedAndTriedAgain) {
    auto calls = std::make_shared<RecordingSampler::Calls>();
    int attempts = 0;
    HeldWorker worker;
    SharedSynthesizer synthesizer(
        [&]() -> std::unique_ptr<MIDISampler> {
            if (++attempts == 1) {
                throw std::runtime_error("The SoundFont could not be loaded.");
            }
            return std::make_unique<RecordingSampler>(calls);
        },
        worker.run());
    InternalSynthTessarineMIDIBackend backend(synthesizer.sampler());

    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C, 0x64})); // waits, and is lost with the build
    worker.finish();
    EXPECT_EQ(attempts, 1);
    const TessarineMIDIResult failure = backend.send(Bytes{0x90, 0x3E, 0x64});
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorDescription(), "The SoundFont could not be loaded.");
    EXPECT_TRUE(worker.jobs.empty());

    EXPECT_FALSE(backend.send(Bytes{0x90, 0x40, 0x64}));
    worker.finish();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(calls->log, Log{"event 90 40 64"});
}

} // namespace
