#pragma once

#include "Model/MIDI/TessarineMIDIBackend.h"

// Stands in when no MIDI output can start: not available, no outputs, and every operation that
// would play fails with "MIDI is not available on this platform.".
class NullTessarineMIDIBackend final : public TessarineMIDIBackend {
  public:
    std::string backendName() const override { return "Unavailable"; }
    bool isAvailable() const override { return false; }
    std::optional<std::string> selectedOutputName() const override { return std::nullopt; }
    std::vector<TessarineMIDIDevice> outputDevices() const override { return {}; }
    TessarineMIDIResult selectOutput(std::int64_t) override { return unavailable(); }
    TessarineMIDIResult send(ByteView) override { return unavailable(); }
    TessarineMIDIResult reset() override { return unavailable(); }
    std::vector<std::string> statusLines() const override {
        return {"Backend: " + backendName(), "Available: no", "Selected output: none"};
    }

  private:
    static TessarineMIDIError unavailable() {
        return TessarineMIDIError::unavailable(TessarineMIDIError::notAvailableMessage);
    }
};
