#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Drivers/SystemMIDIBackends.h"

namespace {

// With the synthesizer rendering offline, the default backend always has the built-in synth:
// alone on a machine without an ALSA sequencer, together with the destinations otherwise.
TEST(SystemMIDIBackends, DefaultBackendHasTheBuiltInSynthWithoutAnAudioDevice) {
    ::setenv("TESSARINE_SYNTH_DRIVER", "offline", 1);
    auto backend = TessarineMIDIBackendFactory::makeDefault(
        systemMIDIBackendSources([] { return std::optional<std::string>("Built-in Synth"); }));
    ::unsetenv("TESSARINE_SYNTH_DRIVER");

    ASSERT_TRUE(backend);
    EXPECT_TRUE(backend->isAvailable());
    EXPECT_EQ(backend->selectedOutputName(), "Built-in Synth");
    if (std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_EQ(backend->backendName(), "Built-in Synth + ALSA MIDI");
    } else {
        EXPECT_EQ(backend->backendName(), "Built-in Synth");
    }
    const Bytes note{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00};
    EXPECT_FALSE(backend->send(note));
    EXPECT_FALSE(backend->reset());
}

} // namespace
