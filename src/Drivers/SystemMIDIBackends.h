#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Model/MIDI/TessarineMIDIBackendFactory.h"

// The real MIDI backends of this computer: the built-in synthesizer on FluidSynth (its audio
// output chosen by TESSARINE_SYNTH_DRIVER, see FluidSynthOptions; one synthesizer shared by every
// backend made from these sources, built at the first sound) and the ALSA sequencer's
// destinations. `preferredOutputName` yields the preferred output's name; left empty, there is no
// preference (EngineEnvironment then reads it from its user defaults).
TessarineMIDIBackendFactory::Sources
systemMIDIBackendSources(std::function<std::optional<std::string>()> preferredOutputName = {});
