#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Model/Engine/TessarineBytes.h"
#include "Model/MIDI/TessarineMIDIError.h"

// One selectable MIDI output.
struct TessarineMIDIDevice {
    std::int64_t index = 0; // the value to pass to selectOutput
    std::string name;
    bool isSelected = false;

    bool operator==(const TessarineMIDIDevice&) const = default;
};

// Result of an operation that can fail: empty on success, else the error.
using TessarineMIDIResult = std::optional<TessarineMIDIError>;

// A MIDI output. Holders keep it as a shared object (std::shared_ptr) through this interface.
// Backends may be called from the playback thread as well as the main thread, so each real
// backend serializes its calls itself.
class TessarineMIDIBackend {
  public:
    virtual ~TessarineMIDIBackend() = default;

    virtual std::string backendName() const = 0;
    virtual bool isAvailable() const = 0;
    // Display name of the output that send() plays to; empty when there is none.
    virtual std::optional<std::string> selectedOutputName() const = 0;
    // The selectable outputs in index order, the selected one flagged.
    virtual std::vector<TessarineMIDIDevice> outputDevices() const = 0;
    [[nodiscard]] virtual TessarineMIDIResult selectOutput(std::int64_t index) = 0;
    // Any piece of a MIDI byte stream; messages may be split across calls.
    [[nodiscard]] virtual TessarineMIDIResult send(ByteView bytes) = 0;
    // Silences the output and clears the backend's parser.
    [[nodiscard]] virtual TessarineMIDIResult reset() = 0;
    virtual std::vector<std::string> statusLines() const = 0;
};
