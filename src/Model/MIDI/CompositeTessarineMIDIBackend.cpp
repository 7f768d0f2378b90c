/*
 * Merges the synthesizer and the system destinations into one numbered device list and forwards
 * MIDI bytes and resets to the part that is selected. The methods defined here that callers use
 * take the mutex first, so a selection change cannot fall in the middle of a send. The selected
 * index alone decides which part receives the call.
 */
#include "Model/MIDI/CompositeTessarineMIDIBackend.h"

CompositeTessarineMIDIBackend::CompositeTessarineMIDIBackend(
    std::shared_ptr<InternalSynthTessarineMIDIBackend> internalSynth,
    std::shared_ptr<CoreMIDITessarineBackend> coreMIDI)
    : internalSynth_(std::move(internalSynth)), coreMIDI_(std::move(coreMIDI)) {}

// The caller must hold the mutex, since this reads the selected index.
TessarineMIDIBackend& CompositeTessarineMIDIBackend::selectedPart() const {
    if (selectedDeviceIndex_ == 0) {
        return *internalSynth_;
    }
    return *coreMIDI_;
}

std::optional<std::string> CompositeTessarineMIDIBackend::selectedOutputName() const {
    std::lock_guard lock(mutex_);
    return selectedOutputNameLocked();
}

// Split from the locking method because statusLines() already holds the mutex, which is not
// recursive.
std::optional<std::string> CompositeTessarineMIDIBackend::selectedOutputNameLocked() const {
    return selectedPart().selectedOutputName();
}

std::vector<TessarineMIDIDevice> CompositeTessarineMIDIBackend::outputDevices() const {
    std::lock_guard lock(mutex_);
    return outputDevicesLocked();
}

std::vector<TessarineMIDIDevice> CompositeTessarineMIDIBackend::outputDevicesLocked() const {
    std::vector<TessarineMIDIDevice> devices{
        {0, InternalSynthTessarineMIDIBackend::name, selectedDeviceIndex_ == 0}};
    // The flags come from this backend's own selection, not from the destination backend's.
    for (const auto& device : coreMIDI_->outputDevices()) {
        // Shifted by one to leave 0 for the synthesizer: destination 2 is listed as output 3.
        devices.push_back({device.index + 1, device.name, selectedDeviceIndex_ == device.index + 1});
    }
    return devices;
}

TessarineMIDIResult CompositeTessarineMIDIBackend::selectOutput(std::int64_t index) {
    std::lock_guard lock(mutex_);
    if (index == 0) {
        // The destination backend is not told, so its own selection stays as it was.
        selectedDeviceIndex_ = 0;
        return std::nullopt;
    }
    // Output 3 asks for destination 2. On an error the previous selection stays in force.
    if (auto error = coreMIDI_->selectOutput(index - 1)) {
        return error;
    }
    selectedDeviceIndex_ = index;
    return std::nullopt;
}

TessarineMIDIResult CompositeTessarineMIDIBackend::send(ByteView bytes) {
    std::lock_guard lock(mutex_);
    return selectedPart().send(bytes);
}

TessarineMIDIResult CompositeTessarineMIDIBackend::reset() {
    std::lock_guard lock(mutex_);
    return selectedPart().reset();
}

std::vector<std::string> CompositeTessarineMIDIBackend::statusLines() const {
    std::lock_guard lock(mutex_);
    const auto count = outputDevicesLocked().size();
    return {"Backend: " + backendName(), "Available: yes", "Output devices: " + std::to_string(count),
            "Selected output: " + selectedOutputNameLocked().value_or("none")};
}
