#include "Drivers/SystemMIDIBackends.h"

#include "Drivers/AlsaSequencerDestinations.h"
#include "Drivers/FluidSynthSampler.h"

TessarineMIDIBackendFactory::Sources
systemMIDIBackendSources(std::function<std::optional<std::string>()> preferredOutputName) {
    TessarineMIDIBackendFactory::Sources sources;
    sources.makeInternalSynth = [] {
        return std::make_shared<InternalSynthTessarineMIDIBackend>(std::make_unique<FluidSynthSampler>());
    };
    sources.makeCoreMIDI = [] {
        return std::make_shared<CoreMIDITessarineBackend>(std::make_unique<AlsaSequencerDestinations>());
    };
    sources.preferredOutputName = std::move(preferredOutputName);
    return sources;
}
