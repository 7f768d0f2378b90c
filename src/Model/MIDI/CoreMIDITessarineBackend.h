#pragma once

#include <memory>
#include <mutex>

#include "Model/MIDI/MIDIDestinationService.h"
#include "Model/MIDI/MIDIStreamParser.h"
#include "Model/MIDI/TessarineMIDIBackend.h"

// Sends MIDI to one of the system's MIDI destinations (on Linux: the ALSA sequencer's writable
// ports). The destination list and names are read afresh on every call; the selection is kept
// as the destination's endpoint, so it stays on the same port when others come and go.
class CoreMIDITessarineBackend final : public TessarineMIDIBackend {
  public:
    static constexpr const char* name = "ALSA MIDI";
    static constexpr const char* noDestinationMessage = "No MIDI output device is selected.";

    // Selects the first destination when the system has one.
    explicit CoreMIDITessarineBackend(std::unique_ptr<MIDIDestinationService> destinations);

    std::string backendName() const override { return name; }
    bool isAvailable() const override { return true; }
    std::optional<std::string> selectedOutputName() const override;
    std::vector<TessarineMIDIDevice> outputDevices() const override;
    TessarineMIDIResult selectOutput(std::int64_t index) override;
    TessarineMIDIResult send(ByteView bytes) override;
    TessarineMIDIResult reset() override;
    std::vector<std::string> statusLines() const override;

  private:
    using Endpoint = MIDIDestinationService::Endpoint;

    std::string nameFor(Endpoint endpoint) const;
    TessarineMIDIResult sendLocked(ByteView bytes);
    TessarineMIDIResult sendPacket(ByteView message, Endpoint destination);
    std::vector<TessarineMIDIDevice> outputDevicesLocked() const;

    mutable std::mutex mutex_;
    std::unique_ptr<MIDIDestinationService> destinations_;
    std::optional<std::int64_t> selectedDestinationIndex_;
    std::optional<Endpoint> selectedDestination_;
    MIDIStreamParser parser_;
};
