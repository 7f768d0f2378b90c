/*
 * Checks a MIDI backend that offers a built-in synthesizer and a group of destination ports as one
 * list of outputs. Index 0 is the synthesizer and index n is destination n - 1, and that shift
 * shows both in the routing and in the numbers given in errors. The fakes record what reaches them
 * in state shared with the test, which shows which part received a message.
 */
#include <gtest/gtest.h>

#include "FakeMIDI.h"
#include "Model/MIDI/CompositeTessarineMIDIBackend.h"

namespace {

// The members are initialized in the order they are declared, and the later ones use the earlier
// ones: the destination state goes into coreMIDI, and the backend takes both synthCalls and
// coreMIDI. Moving backend up would build it from members that do not exist yet.
struct CompositeFixture : testing::Test {
    std::shared_ptr<RecordingSampler::Calls> synthCalls = std::make_shared<RecordingSampler::Calls>();
    std::shared_ptr<FakeMIDIDestinations::State> destinations =
        FakeMIDIDestinations::named({"Port A", "Port B"});
    // The test keeps its own pointer to this part, so it can read or change the part's selection
    // behind the back of the combined backend.
    std::shared_ptr<CoreMIDITessarineBackend> coreMIDI =
        std::make_shared<CoreMIDITessarineBackend>(std::make_unique<FakeMIDIDestinations>(destinations));
    CompositeTessarineMIDIBackend backend{
        std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<RecordingSampler>(synthCalls)),
        coreMIDI};
};

TEST_F(CompositeFixture, NumbersTheSynthesizerFirstThenTheDestinations) {
    EXPECT_EQ(backend.backendName(), "Built-in Synth + ALSA MIDI");
    EXPECT_TRUE(backend.isAvailable());
    EXPECT_EQ(backend.selectedOutputName(), "Built-in Synth");
    EXPECT_EQ(backend.outputDevices(),
              (std::vector<TessarineMIDIDevice>{
                  {0, "Built-in Synth", true}, {1, "Port A", false}, {2, "Port B", false}}));
    EXPECT_EQ(backend.statusLines(),
              (std::vector<std::string>{"Backend: Built-in Synth + ALSA MIDI", "Available: yes",
                                        "Output devices: 3", "Selected output: Built-in Synth"}));
}

TEST_F(CompositeFixture, SelectingOutOfRangeNamesTheDestinationNumberAndChangesNothing) {
    // Three outputs take the indices 0 to 2, so 3 is the first one out of range, and the error
    // names destination 3 - 1 = 2.
    auto error = backend.selectOutput(3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorDescription(), "MIDI output device #2 is not available.");
    EXPECT_EQ(backend.selectedOutputName(), "Built-in Synth");
    EXPECT_TRUE(backend.outputDevices()[0].isSelected);

    // The call returns an error or nothing, so false means that the selection worked.
    EXPECT_FALSE(backend.selectOutput(2));
    EXPECT_EQ(backend.selectedOutputName(), "Port B");
    EXPECT_EQ(backend.statusLines().back(), "Selected output: Port B");
    // The same shift applies below zero: -1 is reported as destination -2.
    error = backend.selectOutput(-1);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TessarineMIDIError::invalidDestination(-2));
    EXPECT_EQ(backend.selectedOutputName(), "Port B");
}

TEST_F(CompositeFixture, RoutesSendAndResetToTheSelectedPart) {
    EXPECT_FALSE(backend.send(Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(synthCalls->log, std::vector<std::string>{"event 90 3C 64"});
    EXPECT_TRUE(destinations->sent.empty());

    EXPECT_FALSE(backend.selectOutput(1));
    EXPECT_FALSE(backend.send(Bytes{0x80, 0x3C, 0x00}));
    EXPECT_FALSE(backend.reset());
    // One note-off and 32 reset messages, two for each of the 16 channels, make 33.
    EXPECT_EQ(destinations->sent.size(), 33u);
    EXPECT_EQ(synthCalls->log.size(), 1u);

    // Back to the synthesizer: the destination backend keeps its own selection.
    EXPECT_FALSE(backend.selectOutput(0));
    EXPECT_EQ(coreMIDI->selectedOutputName(), "Port A");
    EXPECT_FALSE(backend.reset());
    // The log holds the one note from the start and 32 events from this reset.
    EXPECT_EQ(synthCalls->log.size(), 33u);
}

TEST_F(CompositeFixture, SelectionFlagsAreItsOwn) {
    // Index 1 counts within the destinations alone; the combined backend knows the same port as 2.
    EXPECT_FALSE(coreMIDI->selectOutput(1)); // the destination backend selects Port B by itself
    auto devices = backend.outputDevices();
    EXPECT_TRUE(devices[0].isSelected);
    EXPECT_FALSE(devices[1].isSelected);
    EXPECT_FALSE(devices[2].isSelected);
}

TEST(CompositeTessarineMIDIBackend, WithThreeDestinationsIndexFourFailsAndThreeSelectsTheLast) {
    auto destinations = FakeMIDIDestinations::named({"A", "B", "C"});
    CompositeTessarineMIDIBackend backend(
        std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<RecordingSampler>()),
        std::make_shared<CoreMIDITessarineBackend>(std::make_unique<FakeMIDIDestinations>(destinations)));
    // With three destinations the valid indices are 0 to 3, so 4 fails and is reported as
    // destination 3.
    auto error = backend.selectOutput(4);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, TessarineMIDIError::invalidDestination(3));
    EXPECT_EQ(backend.selectedOutputName(), "Built-in Synth");
    EXPECT_FALSE(backend.selectOutput(3));
    EXPECT_EQ(backend.selectedOutputName(), "C");
    EXPECT_TRUE(backend.outputDevices()[3].isSelected);
}

} // namespace
