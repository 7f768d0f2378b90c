/*
 * Passes outgoing bytes through a stream parser and hands each whole message to the selected
 * destination, turning a nonzero send status into an error result. Public methods that touch
 * shared state take the mutex once and then work through helpers that expect it to be held,
 * because locking a std::mutex twice on one thread is not allowed. The same lock keeps the
 * parser's half-gathered message and the selection steady for the length of a call.
 */
#include "Model/MIDI/CoreMIDITessarineBackend.h"

#include <array>

namespace {

constexpr std::uint8_t kAllNotesOff = 123;
constexpr std::uint8_t kAllSoundOff = 120;

// Carries a failed send out of the parser, which stops at the first failing message.
struct SendFailure {
    TessarineMIDIError error;
};

} // namespace

// The service must not be null, since it is asked for its list at once. With an empty list both
// selection fields stay empty, and sending bytes fails until selectOutput() succeeds.
CoreMIDITessarineBackend::CoreMIDITessarineBackend(std::unique_ptr<MIDIDestinationService> destinations)
    : destinations_(std::move(destinations)) {
    auto list = destinations_->destinations();
    if (!list.empty()) {
        selectedDestinationIndex_ = 0;
        selectedDestination_ = list.front();
    }
}

// Falls back from the display name to the plain name to a numbered one: endpoint 7 with neither
// becomes "MIDI Destination 7".
std::string CoreMIDITessarineBackend::nameFor(Endpoint endpoint) const {
    if (auto display = destinations_->displayName(endpoint)) {
        return *display;
    }
    if (auto plain = destinations_->name(endpoint)) {
        return *plain;
    }
    return "MIDI Destination " + std::to_string(endpoint);
}

std::optional<std::string> CoreMIDITessarineBackend::selectedOutputName() const {
    std::lock_guard lock(mutex_);
    if (!selectedDestination_) {
        return std::nullopt;
    }
    return nameFor(*selectedDestination_);
}

std::vector<TessarineMIDIDevice> CoreMIDITessarineBackend::outputDevices() const {
    std::lock_guard lock(mutex_);
    return outputDevicesLocked();
}

std::vector<TessarineMIDIDevice> CoreMIDITessarineBackend::outputDevicesLocked() const {
    std::vector<TessarineMIDIDevice> devices;
    auto list = destinations_->destinations();
    devices.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        devices.push_back({index, nameFor(list[i]), selectedDestinationIndex_ == index});
    }
    return devices;
}

TessarineMIDIResult CoreMIDITessarineBackend::selectOutput(std::int64_t index) {
    std::lock_guard lock(mutex_);
    auto list = destinations_->destinations();
    // Ruling out negative values first makes the cast to size_t below valid. A refused index
    // leaves the previous selection as it was.
    if (index < 0 || index >= static_cast<std::int64_t>(list.size())) {
        return TessarineMIDIError::invalidDestination(index);
    }
    selectedDestinationIndex_ = index;
    selectedDestination_ = list[static_cast<std::size_t>(index)];
    return std::nullopt;
}

TessarineMIDIResult CoreMIDITessarineBackend::send(ByteView bytes) {
    std::lock_guard lock(mutex_);
    return sendLocked(bytes);
}

// Needs mutex_ held. An unfinished message counts as success: its bytes wait in parser_ until a
// later call completes them.
TessarineMIDIResult CoreMIDITessarineBackend::sendLocked(ByteView bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Checked before the parser sees the bytes, so refused input leaves no partial message behind.
    if (!selectedDestination_) {
        return TessarineMIDIError::unavailable(noDestinationMessage);
    }
    const Endpoint destination = *selectedDestination_;
    try {
        parser_.append(bytes, [&](ByteView message) {
            if (auto error = sendPacket(message, destination)) {
                // The callback returns nothing, so throwing is how it ends append() early.
                // Messages sent before this one stay sent.
                throw SendFailure{*error};
            }
        });
    } catch (const SendFailure& failure) {
        return failure.error;
    }
    return std::nullopt;
}

TessarineMIDIResult CoreMIDITessarineBackend::sendPacket(ByteView message, Endpoint destination) {
    const std::int32_t status = destinations_->send(destination, message);
    if (status != 0) {
        return TessarineMIDIError::sendFailed(status);
    }
    return std::nullopt;
}

TessarineMIDIResult CoreMIDITessarineBackend::reset() {
    std::lock_guard lock(mutex_);
    // Must come first: a parser still inside a SysEx would swallow the controller messages below
    // as SysEx data.
    parser_.reset();
    // Control change statuses for the 16 channels, two messages each: channel 0 gets B0 7B 00,
    // then B0 78 00. The first failure ends the loop, so later channels get nothing.
    for (std::uint8_t status = 0xB0; status <= 0xBF; ++status) {
        for (std::uint8_t controller : {kAllNotesOff, kAllSoundOff}) {
            const std::array<std::uint8_t, 3> message{status, controller, 0};
            if (auto error = sendLocked(message)) {
                return error;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> CoreMIDITessarineBackend::statusLines() const {
    std::lock_guard lock(mutex_);
    const auto count = outputDevicesLocked().size();
    const auto selected = selectedDestination_ ? nameFor(*selectedDestination_) : std::string("none");
    return {"Backend: " + backendName(), "Available: yes", "Output devices: " + std::to_string(count),
            "Selected output: " + selected};
}
