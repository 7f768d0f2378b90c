#include "Drivers/SystemMIDIBackends.h"

#include "Drivers/AlsaSequencerDestinations.h"
#include "Drivers/FluidSynthSampler.h"
#include "Drivers/SharedSynthesizer.h"

TessarineMIDIBackendFactory::Sources
systemMIDIBackendSources(std::function<std::optional<std::string>()> preferredOutputName) {
    TessarineMIDIBackendFactory::Sources sources;
    // One synthesizer for every host of the process, made at its first sound with the options of
    // the environment as it is now.
    auto synthesizer = std::make_shared<SharedSynthesizer>([options = FluidSynthOptions::fromEnvironment()] {
        return std::make_unique<FluidSynthSampler>(options);
    });
    sources.makeInternalSynth = [synthesizer] {
        return std::make_shared<InternalSynthTessarineMIDIBackend>(synthesizer->sampler());
    };
    sources.makeCoreMIDI = [] {
        return std::make_shared<CoreMIDITessarineBackend>(std::make_unique<AlsaSequencerDestinations>());
    };
    sources.preferredOutputName = std::move(preferredOutputName);
    return sources;
}
