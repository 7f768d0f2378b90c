/*
 * Passes incoming bytes through a stream parser and plays each whole message on a sampler. The
 * constructor refuses a null sampler and starts one that is idle; send() starts it again if it has
 * stopped since. The mutex guards the parser and sampler in send() and reset(), while the
 * remaining methods give fixed answers and need no lock.
 */
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"

#include <stdexcept>

namespace {
constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kChannels = 16;
} // namespace

InternalSynthTessarineMIDIBackend::InternalSynthTessarineMIDIBackend(std::unique_ptr<MIDISampler> sampler)
    : sampler_(std::move(sampler)) {
    if (!sampler_) {
        throw std::runtime_error("The built-in synthesizer has no sampler.");
    }
    if (!sampler_->isRunning()) {
        sampler_->start();
    }
}

std::vector<TessarineMIDIDevice> InternalSynthTessarineMIDIBackend::outputDevices() const {
    return {TessarineMIDIDevice{0, name, true}};
}

TessarineMIDIResult InternalSynthTessarineMIDIBackend::selectOutput(std::int64_t index) {
    if (index == 0) {
        return std::nullopt;
    }
    return TessarineMIDIError::invalidDestination(index);
}

TessarineMIDIResult InternalSynthTessarineMIDIBackend::send(ByteView bytes) {
    std::lock_guard lock(mutex_);
    if (!sampler_->isRunning()) {
        // A failed start becomes an error result here, whereas the constructor lets it escape. The
        // bytes of this call are then dropped before parsing.
        try {
            sampler_->start();
        } catch (const std::exception& error) {
            return TessarineMIDIError::unavailable(error.what());
        }
    }
    parser_.append(bytes, [this](ByteView message) { play(message); });
    return std::nullopt;
}

// Runs inside send()'s lock. Length picks the sampler call: 90 3C 40 goes to the three-argument
// form, C0 05 to the two-argument one.
void InternalSynthTessarineMIDIBackend::play(ByteView message) {
    switch (message.size()) {
    case 3:
        sampler_->sendMIDIEvent(message[0], message[1], message[2]);
        return;
    case 2:
        sampler_->sendMIDIEvent(message[0], message[1]);
        return;
    case 0:
    case 1:
        return; // real-time bytes, tune request and other single bytes do not sound
    default:
        if (message[0] == 0xF0) {
            sampler_->sendMIDISysExEvent(message);
        }
        return;
    }
}

TessarineMIDIResult InternalSynthTessarineMIDIBackend::reset() {
    std::lock_guard lock(mutex_);
    // Also forgets the running status, so data bytes sent next are ignored until a new status byte
    // arrives.
    parser_.reset();
    for (std::uint8_t channel = 0; channel < kChannels; ++channel) {
        sampler_->sendController(kAllNotesOff, 0, channel);
        sampler_->sendController(kAllSoundOff, 0, channel);
    }
    return std::nullopt;
}

std::vector<std::string> InternalSynthTessarineMIDIBackend::statusLines() const {
    // The dereference relies on selectedOutputName() of this class returning a value in every
    // case.
    return {"Backend: " + backendName(), "Available: yes", "Selected output: " + *selectedOutputName()};
}
