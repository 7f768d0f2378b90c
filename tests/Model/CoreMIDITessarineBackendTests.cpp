/*
 * Checks the backend that sends MIDI bytes to one selected ALSA destination. Incoming bytes are
 * gathered into whole messages, and each message goes out on its own as soon as it is complete.
 * The tests share a state object with the fake service: they set its destinations or a planned
 * failure and read back what was sent. Calls return an error or nothing, so a false result means
 * success.
 */
#include <gtest/gtest.h>

#include "FakeMIDI.h"
#include "Model/MIDI/CoreMIDITessarineBackend.h"

namespace {

using Sent = std::vector<std::pair<MIDIDestinationService::Endpoint, Bytes>>;

// The backend owns the fake, but the state stays shared with the caller, so a test can still
// change the destinations after the backend is made.
CoreMIDITessarineBackend make(const std::shared_ptr<FakeMIDIDestinations::State>& state) {
    return CoreMIDITessarineBackend(std::make_unique<FakeMIDIDestinations>(state));
}

TEST(CoreMIDITessarineBackend, SelectsTheFirstDestinationAndListsAllByName) {
    auto state = FakeMIDIDestinations::named({"Synth A", "Synth B"});
    // This entry lacks the first of its two names and is listed by the second; the next one lacks
    // both and gets a label made from its endpoint number, 104.
    state->destinations.push_back({103, std::nullopt, "Plain Port"});
    state->destinations.push_back({104, std::nullopt, std::nullopt});
    auto backend = make(state);
    EXPECT_EQ(backend.backendName(), "ALSA MIDI");
    EXPECT_TRUE(backend.isAvailable());
    EXPECT_EQ(backend.selectedOutputName(), "Synth A");
    EXPECT_EQ(backend.outputDevices(),
              (std::vector<TessarineMIDIDevice>{{0, "Synth A", true},
                                                {1, "Synth B", false},
                                                {2, "Plain Port", false},
                                                {3, "MIDI Destination 104", false}}));
    EXPECT_EQ(backend.statusLines(),
              (std::vector<std::string>{"Backend: ALSA MIDI", "Available: yes", "Output devices: 4",
                                        "Selected output: Synth A"}));
}

TEST(CoreMIDITessarineBackend, SelectionIsKeptByEndpointAndBadIndicesChangeNothing) {
    auto state = FakeMIDIDestinations::named({"A", "B", "C"});
    auto backend = make(state);
    EXPECT_FALSE(backend.selectOutput(2));
    // The valid indices are 0 to 2, so these two lie just outside either end.
    for (std::int64_t bad : {3, -1}) {
        auto error = backend.selectOutput(bad);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, TessarineMIDIError::invalidDestination(bad));
    }
    EXPECT_EQ(backend.selectedOutputName(), "C");

    state->destinations.erase(state->destinations.begin()); // "A" goes away: "C" is now index 1
    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C, 0x64}));
    // C has endpoint 103, and the message still goes there although its index went from 2 to 1. A
    // selection kept by index would now point past the end of the list.
    EXPECT_EQ(state->sent, (Sent{{103, {0x90, 0x3C, 0x64}}}));
    EXPECT_EQ(backend.selectedOutputName(), "C");
}

TEST(CoreMIDITessarineBackend, SendsEachMessageAsItCompletes) {
    auto state = FakeMIDIDestinations::named({"A"});
    auto backend = make(state);
    // A note-on needs two data bytes, so this unfinished one is held until the next call.
    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C}));
    EXPECT_TRUE(state->sent.empty());
    // The first byte completes the held note. The next two have no status byte and use 0x90 again,
    // which is MIDI running status, and 0xF6 is a whole message by itself.
    EXPECT_FALSE(backend.send(Bytes{0x64, 0x3C, 0x00, 0xF6}));
    EXPECT_EQ(state->sent, (Sent{{101, {0x90, 0x3C, 0x64}}, {101, {0x90, 0x3C, 0x00}}, {101, {0xF6}}}));
}

TEST(CoreMIDITessarineBackend, AFailedSendKeepsWhatWentBeforeAndDropsTheRest) {
    auto state = FakeMIDIDestinations::named({"A"});
    // The failure position counts from zero, so the second send fails with status -19.
    state->failAt = std::make_pair(std::size_t{1}, std::int32_t{-19});
    auto backend = make(state);
    auto error = backend.send(Bytes{0xC0, 0x01, 0xC0, 0x02, 0xC0, 0x03});
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TessarineMIDIError::sendFailed(-19));
    EXPECT_EQ(state->sent, (Sent{{101, {0xC0, 0x01}}}));
}

TEST(CoreMIDITessarineBackend, WithoutDestinations) {
    auto state = std::make_shared<FakeMIDIDestinations::State>();
    auto backend = make(state);
    EXPECT_FALSE(backend.selectedOutputName());
    EXPECT_TRUE(backend.outputDevices().empty());
    EXPECT_FALSE(backend.send(Bytes{})); // empty input is no error even with nothing selected
    auto error = backend.send(Bytes{0x90, 0x3C, 0x64});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "No MIDI output device is selected.");
    error = backend.reset();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "No MIDI output device is selected.");
    // The missing selection is noticed before the service is called, so not even a failed send is
    // counted.
    EXPECT_EQ(state->sendCalls, 0u);
    EXPECT_EQ(backend.statusLines(),
              (std::vector<std::string>{"Backend: ALSA MIDI", "Available: yes", "Output devices: 0",
                                        "Selected output: none"}));
}

TEST(CoreMIDITessarineBackend, ResetSendsBothControllersOnEveryChannelInOrder) {
    auto state = FakeMIDIDestinations::named({"A"});
    auto backend = make(state);
    // The unfinished note-on is left pending on purpose: the list expected below has no trace of
    // it, so reset neither sends it nor mixes it into its own messages.
    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C}));
    EXPECT_FALSE(backend.reset());
    Sent expected;
    // The status bytes 0xB0 to 0xBF are control changes on the 16 channels. Controller 123 turns
    // all notes off and 120 silences all sound, which gives 32 messages, with both for one channel
    // before the next channel begins.
    for (std::uint8_t status = 0xB0; status <= 0xBF; ++status) {
        expected.push_back({101, {status, 123, 0}});
        expected.push_back({101, {status, 120, 0}});
    }
    EXPECT_EQ(state->sent, expected);

    // The record and the count start again, so that position 3 means the fourth message of this
    // second reset.
    state->sent.clear();
    state->sendCalls = 0;
    state->failAt = std::make_pair(std::size_t{3}, std::int32_t{-5});
    auto error = backend.reset();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "MIDI send failed with ALSA status -5.");
    // Both messages for the first channel and one for the second went out; reset stops at the
    // failed fourth and does not try the other channels.
    EXPECT_EQ(state->sent.size(), 3u);
}

} // namespace
