#include "Model/MIDI/TessarineMIDIBackendFactory.h"

#include <mutex>

#include "Model/MIDI/CompositeTessarineMIDIBackend.h"
#include "Model/MIDI/NullTessarineMIDIBackend.h"
#include "common/UserDefaultsStore.h"

namespace {

std::mutex& installedMutex() {
    static std::mutex mutex;
    return mutex;
}

TessarineMIDIBackendFactory::Sources& installedSources() {
    static TessarineMIDIBackendFactory::Sources sources;
    return sources;
}

// A backend that cannot be built is no error to anyone: the caller falls back.
template <typename Make> auto attempt(const Make& make) -> decltype(make()) {
    if (!make) {
        return nullptr;
    }
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void TessarineMIDIBackendFactory::install(Sources sources) {
    std::lock_guard lock(installedMutex());
    installedSources() = std::move(sources);
}

std::shared_ptr<TessarineMIDIBackend> TessarineMIDIBackendFactory::makeDefault() {
    Sources sources;
    {
        std::lock_guard lock(installedMutex());
        sources = installedSources();
    }
    return makeDefault(sources);
}

std::shared_ptr<TessarineMIDIBackend> TessarineMIDIBackendFactory::makeDefault(const Sources& sources) {
    if (auto synth = attempt(sources.makeInternalSynth)) {
        if (auto coreMIDI = attempt(sources.makeCoreMIDI)) {
            return configured(std::make_shared<CompositeTessarineMIDIBackend>(synth, coreMIDI), sources);
        }
        return configured(synth, sources);
    }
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
        preferred = sources.preferredOutputName
                        ? sources.preferredOutputName()
                        : common::UserDefaultsStore::standard()->stringForKey(preferredOutputNameKey);
    } catch (...) {
        preferred.reset(); // an unreadable preference is no preference
    }
    if (!preferred || preferred->empty()) {
        return backend;
    }
    for (const auto& device : backend->outputDevices()) {
        if (device.name == *preferred) {
            (void)backend->selectOutput(device.index); // a failed selection keeps the initial one
            break;
        }
    }
    return backend;
}
