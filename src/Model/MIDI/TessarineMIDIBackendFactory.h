#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Model/MIDI/CoreMIDITessarineBackend.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "common/UserDefaultsStore.h"

// Builds the MIDI backend that every new host starts with: the built-in synthesizer and the
// system's MIDI destinations together when both start, the one that starts otherwise, and the
// unavailable backend when neither does. The user's preferred output is selected when it exists.
//
// The engine knows no platform: the application gives the sources of the two real backends
// (src/Drivers has them on FluidSynth and ALSA) and of the preferred output's name, and hands the
// hosts a maker built on them (TessarineHostEnvironment::makeMIDIBackend).
class TessarineMIDIBackendFactory {
  public:
    // The user-defaults key of the preferred output's display name.
    static constexpr const char* preferredOutputNameKey = "midiPreferredOutputName";

    struct Sources {
        // Each builds its backend, or throws / returns nothing when it cannot start.
        std::function<std::shared_ptr<InternalSynthTessarineMIDIBackend>()> makeInternalSynth;
        std::function<std::shared_ptr<CoreMIDITessarineBackend>()> makeCoreMIDI;
        // The stored preferred output name; unset, nothing or empty means no preference.
        std::function<std::optional<std::string>()> preferredOutputName;
    };

    TessarineMIDIBackendFactory() = delete;

    // Never fails.
    static std::shared_ptr<TessarineMIDIBackend> makeDefault(const Sources& sources);

    // A name source reading preferredOutputNameKey from the store at each call (the store is kept).
    static std::function<std::optional<std::string>()>
    preferredOutputNameIn(std::shared_ptr<const common::UserDefaultsStore> userDefaults);

  private:
    static std::shared_ptr<TessarineMIDIBackend> configured(std::shared_ptr<TessarineMIDIBackend> backend,
                                                            const Sources& sources);
};
