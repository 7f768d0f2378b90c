#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Model/MIDI/CoreMIDITessarineBackend.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"
#include "Model/MIDI/TessarineMIDIBackend.h"

// Builds the MIDI backend that every new host starts with: the built-in synthesizer and the
// system's MIDI destinations together when both start, the one that starts otherwise, and the
// unavailable backend when neither does. The user's preferred output is selected when it exists.
//
// The engine knows no platform: the application installs the sources of the two real backends
// (src/Drivers has them on FluidSynth and ALSA). Until then, makeDefault() gives the unavailable
// backend. The preferred output name comes from the standard user defaults unless a source for it
// is given.
class TessarineMIDIBackendFactory {
  public:
    // The user-defaults key of the preferred output's display name.
    static constexpr const char* preferredOutputNameKey = "midiPreferredOutputName";

    struct Sources {
        // Each builds its backend, or throws / returns nothing when it cannot start.
        std::function<std::shared_ptr<InternalSynthTessarineMIDIBackend>()> makeInternalSynth;
        std::function<std::shared_ptr<CoreMIDITessarineBackend>()> makeCoreMIDI;
        // The stored preferred output name; nothing or empty means no preference. When unset, the
        // value under preferredOutputNameKey in UserDefaultsStore::standard().
        std::function<std::optional<std::string>()> preferredOutputName;
    };

    TessarineMIDIBackendFactory() = delete;

    // Never fails.
    static std::shared_ptr<TessarineMIDIBackend> makeDefault();
    static std::shared_ptr<TessarineMIDIBackend> makeDefault(const Sources& sources);

    // Sets the sources that makeDefault() uses from now on (thread-safe).
    static void install(Sources sources);

  private:
    static std::shared_ptr<TessarineMIDIBackend> configured(std::shared_ptr<TessarineMIDIBackend> backend,
                                                            const Sources& sources);
};
