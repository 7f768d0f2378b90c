/*
 * Picks the first backend that can be built and then applies the stored output name to it.
 * makeDefault runs each source through attempt, which turns an unset maker, a null result and a
 * standard exception into the same null pointer, so a plain test decides the next step. Each real
 * backend passes through configured before it is returned, while the null one is returned as it
 * is.
 */
#include "Model/MIDI/TessarineMIDIBackendFactory.h"

#include "Model/MIDI/CompositeTessarineMIDIBackend.h"
#include "Model/MIDI/NullTessarineMIDIBackend.h"

namespace {

// A backend that cannot be built is no error to anyone: the caller falls back.
template <typename Make> auto attempt(const Make& make) -> decltype(make()) {
    if (!make) {
        return nullptr;
    }
    try {
        return make();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

std::function<std::optional<std::string>()> TessarineMIDIBackendFactory::preferredOutputNameIn(
    std::shared_ptr<const common::UserDefaultsStore> userDefaults) {
    // The function holds a share of the store, so it stays usable after the caller drops its own
    // pointer.
    return [userDefaults = std::move(userDefaults)]() -> std::optional<std::string> {
        if (!userDefaults) {
            return std::nullopt;
        }
        return userDefaults->stringForKey(preferredOutputNameKey);
    };
}

std::shared_ptr<TessarineMIDIBackend> TessarineMIDIBackendFactory::makeDefault(const Sources& sources) {
    if (auto synth = attempt(sources.makeInternalSynth)) {
        if (auto coreMIDI = attempt(sources.makeCoreMIDI)) {
            return configured(std::make_shared<CompositeTessarineMIDIBackend>(synth, coreMIDI), sources);
        }
        return configured(synth, sources);
    }
    // Reached only when the synthesizer gave nothing, so makeCoreMIDI is called at most once.
    if (auto coreMIDI = attempt(sources.makeCoreMIDI)) {
        return configured(coreMIDI, sources);
    }
    return std::make_shared<NullTessarineMIDIBackend>();
}

std::shared_ptr<TessarineMIDIBackend>
TessarineMIDIBackendFactory::configured(std::shared_ptr<TessarineMIDIBackend> backend,
                                        const Sources& sources) {
    std::optional<std::string> preferred;
    try {
        if (sources.preferredOutputName) {
            preferred = sources.preferredOutputName();
        }
    } catch (const std::exception&) {
        preferred.reset(); // an unreadable preference is no preference
    }
    if (!preferred || preferred->empty()) {
        return backend;
    }
    // Names must match exactly and the first match wins: of two outputs with the same name, the
    // one listed earlier is taken.
    for (const auto& device : backend->outputDevices()) {
        if (device.name == *preferred) {
            (void)backend->selectOutput(device.index); // a failed selection keeps the initial one
            break;
        }
    }
    return backend;
}
