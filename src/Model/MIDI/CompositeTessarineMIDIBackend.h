#pragma once

#include <memory>
#include <mutex>

#include "Model/MIDI/CoreMIDITessarineBackend.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"

// Joins the built-in synthesizer and the system's MIDI destinations: output 0 is the
// synthesizer, outputs 1 to n are the destinations 0 to n-1. Each part keeps its own parser.
class CompositeTessarineMIDIBackend final : public TessarineMIDIBackend {
  public:
    static constexpr const char* name = "Built-in Synth + ALSA MIDI";

    // Starts with output 0, the synthesizer, selected.
    CompositeTessarineMIDIBackend(std::shared_ptr<InternalSynthTessarineMIDIBackend> internalSynth,
                                  std::shared_ptr<CoreMIDITessarineBackend> coreMIDI);

    std::string backendName() const override { return name; }
    bool isAvailable() const override { return true; }
    std::optional<std::string> selectedOutputName() const override;
    std::vector<TessarineMIDIDevice> outputDevices() const override;
    TessarineMIDIResult selectOutput(std::int64_t index) override;
    TessarineMIDIResult send(ByteView bytes) override;
    TessarineMIDIResult reset() override;
    std::vector<std::string> statusLines() const override;

  private:
    TessarineMIDIBackend& selectedPart() const;
    std::vector<TessarineMIDIDevice> outputDevicesLocked() const;
    std::optional<std::string> selectedOutputNameLocked() const;

    mutable std::mutex mutex_;
    std::shared_ptr<InternalSynthTessarineMIDIBackend> internalSynth_;
    std::shared_ptr<CoreMIDITessarineBackend> coreMIDI_;
    std::int64_t selectedDeviceIndex_ = 0;
};
