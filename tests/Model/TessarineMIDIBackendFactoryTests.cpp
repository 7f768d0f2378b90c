/*
 * Checks which MIDI backend the factory builds from three replaceable sources: one for the
 * built-in synth, one for external MIDI outputs and one for the preferred output's name. The
 * helpers below supply sources that work, throw or return null, so each fallback can be reached
 * without audio hardware. makeDefault() calls the sources, combines whatever parts it obtains,
 * then applies the preferred name to the outputs of the result.
 */
#include <gtest/gtest.h>

#include "FakeMIDI.h"
#include "Model/MIDI/TessarineMIDIBackendFactory.h"
#include "common/InMemoryUserDefaults.h"

namespace {

using Sources = TessarineMIDIBackendFactory::Sources;

std::shared_ptr<InternalSynthTessarineMIDIBackend> makeSynth() {
    return std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<RecordingSampler>());
}

// Returns a source, not a backend: each call builds a fresh backend from the captured names, so a
// selection made on one backend can't leak into the next.
auto destinationsNamed(std::vector<std::string> names) {
    return [names] {
        return std::make_shared<CoreMIDITessarineBackend>(
            std::make_unique<FakeMIDIDestinations>(FakeMIDIDestinations::named(names)));
    };
}

// Together with noSequencer and an empty function, this covers the ways a part can be absent: the
// source throws, returns null or isn't set. The factory must treat them alike and let no exception
// escape.
std::shared_ptr<InternalSynthTessarineMIDIBackend> failingSynth() {
    throw std::runtime_error("no audio");
}
std::shared_ptr<CoreMIDITessarineBackend> noSequencer() {
    return nullptr;
}

auto preferring(std::optional<std::string> name) {
    return [name] { return name; };
}

TEST(TessarineMIDIBackendFactory, FallsBackFromCompositeToEitherPartToUnavailable) {
    struct Case {
        std::function<std::shared_ptr<InternalSynthTessarineMIDIBackend>()> synth;
        std::function<std::shared_ptr<CoreMIDITessarineBackend>()> coreMIDI;
        std::string expectedName;
        // nullopt means that no output is selected.
        std::optional<std::string> expectedOutput;
    };
    // In the fourth row an external backend with no destinations still counts as a backend, so the
    // result is ALSA MIDI with nothing selected rather than Unavailable.
    const std::vector<Case> cases{
        {makeSynth, destinationsNamed({"Port A"}), "Built-in Synth + ALSA MIDI", "Built-in Synth"},
        {makeSynth, noSequencer, "Built-in Synth", "Built-in Synth"},
        {failingSynth, destinationsNamed({"Port A"}), "ALSA MIDI", "Port A"},
        {nullptr, destinationsNamed({}), "ALSA MIDI", std::nullopt},
        {failingSynth, noSequencer, "Unavailable", std::nullopt},
        {nullptr, nullptr, "Unavailable", std::nullopt},
    };
    for (const auto& c : cases) {
        auto backend =
            TessarineMIDIBackendFactory::makeDefault(Sources{c.synth, c.coreMIDI, preferring("Port A")});
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->backendName(), c.expectedName);
        // The composite is checked by name only here; PreferredNameSelectsByExactMatchOnly covers
        // which of its outputs a preference selects.
        if (c.expectedName != "Built-in Synth + ALSA MIDI") {
            EXPECT_EQ(backend->selectedOutputName(), c.expectedOutput) << c.expectedName;
        }
    }
}

TEST(TessarineMIDIBackendFactory, UnavailableBackendAndItsMessages) {
    auto backend =
        TessarineMIDIBackendFactory::makeDefault(Sources{failingSynth, noSequencer, preferring("x")});
    EXPECT_FALSE(backend->isAvailable());
    EXPECT_FALSE(backend->selectedOutputName());
    EXPECT_TRUE(backend->outputDevices().empty());
    // Each operation reports its failure through the returned error instead of throwing, and all
    // three give the same message.
    for (auto error : {backend->send(Bytes{0x90, 0x3C, 0x64}), backend->reset(), backend->selectOutput(0)}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorDescription(), "MIDI is not available on this platform.");
    }
    EXPECT_EQ(backend->statusLines(),
              (std::vector<std::string>{"Backend: Unavailable", "Available: no", "Selected output: none"}));
}

TEST(TessarineMIDIBackendFactory, PreferredNameSelectsByExactMatchOnly) {
    struct Case {
        std::optional<std::string> preferred;
        std::string expectedOutput;
        std::int64_t expectedIndex;
    };
    // Indexes count the synth first: 0 is Built-in Synth, 1 Port A, 2 Port B, and 3 and 4 the two
    // Twins. A name that matches nothing leaves the selection at 0.
    const std::vector<Case> cases{
        {"Port B", "Port B", 2},
        {"port b", "Built-in Synth", 0},  // case matters
        {"Port", "Built-in Synth", 0},    // no prefix match
        {"Port B ", "Built-in Synth", 0}, // no trimming
        {"Twin", "Twin", 3},              // a shared name takes the lower index
        {"", "Built-in Synth", 0},
        {std::nullopt, "Built-in Synth", 0},
        {"Built-in Synth", "Built-in Synth", 0},
    };
    for (const auto& c : cases) {
        auto backend = TessarineMIDIBackendFactory::makeDefault(Sources{
            makeSynth, destinationsNamed({"Port A", "Port B", "Twin", "Twin"}), preferring(c.preferred)});
        EXPECT_EQ(backend->selectedOutputName(), c.expectedOutput) << c.preferred.value_or("(none)");
        const auto devices = backend->outputDevices();
        ASSERT_EQ(devices.size(), 5u);
        for (const auto& device : devices) {
            // Comparing indexes rather than names tells the two Twins apart, and checking every
            // device proves that the others aren't selected too.
            EXPECT_EQ(device.isSelected, device.index == c.expectedIndex) << c.preferred.value_or("(none)");
        }
    }
}

TEST(TessarineMIDIBackendFactory, PreferenceAppliesToASingleBackendToo) {
    // Port B comes second in the list, so its selection shows that the preference was applied and
    // not just the first output taken.
    auto backend = TessarineMIDIBackendFactory::makeDefault(
        Sources{failingSynth, destinationsNamed({"Port A", "Port B"}), preferring("Port B")});
    EXPECT_EQ(backend->selectedOutputName(), "Port B");
    // The synth alone has no Port B, so the unmatched preference leaves its own output selected.
    backend = TessarineMIDIBackendFactory::makeDefault(Sources{makeSynth, nullptr, preferring("Port B")});
    EXPECT_EQ(backend->selectedOutputName(), "Built-in Synth");
}

// An unset source must be skipped rather than called, and that includes the name source: in the
// second case the synth is still built without it.
TEST(TessarineMIDIBackendFactory, NoSourcesGiveTheUnavailableBackend) {
    EXPECT_EQ(TessarineMIDIBackendFactory::makeDefault(Sources{})->backendName(), "Unavailable");
    EXPECT_EQ(TessarineMIDIBackendFactory::makeDefault(Sources{makeSynth, nullptr, nullptr})->backendName(),
              "Built-in Synth");
}

} // namespace

namespace {

// The same Sources value is used for two backends with the stored name changed between them. Had
// the name been captured when the source was made, the second backend would still select Port B.
TEST(TessarineMIDIBackendFactory, TheNameSourceOfUserDefaultsReadsTheStoredPreference) {
    auto defaults = std::make_shared<common::InMemoryUserDefaults>();
    defaults->setString("midiPreferredOutputName", "Port B");
    const Sources sources{makeSynth, destinationsNamed({"Port A", "Port B"}),
                          TessarineMIDIBackendFactory::preferredOutputNameIn(defaults)};
    EXPECT_EQ(TessarineMIDIBackendFactory::makeDefault(sources)->selectedOutputName(), "Port B");
    // Read at each backend, not when the source was made.
    defaults->setString("midiPreferredOutputName", "Port A");
    EXPECT_EQ(TessarineMIDIBackendFactory::makeDefault(sources)->selectedOutputName(), "Port A");
    // Without a name source there is no preference: the first output stays selected.
    EXPECT_EQ(TessarineMIDIBackendFactory::makeDefault(
                  Sources{makeSynth, destinationsNamed({"Port A", "Port B"}), {}})
                  ->selectedOutputName(),
              "Built-in Synth");
}

} // namespace
