#pragma once

#include <memory>
#include <mutex>

#include "Model/MIDI/MIDISampler.h"
#include "Model/MIDI/MIDIStreamParser.h"
#include "Model/MIDI/TessarineMIDIBackend.h"

// Plays MIDI on the built-in software synthesizer. It has one output, itself, always selected.
class InternalSynthTessarineMIDIBackend final : public TessarineMIDIBackend {
  public:
    static constexpr const char* name = "Built-in Synth";

    // Takes a sampler whose instrument is loaded and starts it when it is not running yet.
    // Throws std::runtime_error when it cannot start (there is no backend then).
    explicit InternalSynthTessarineMIDIBackend(std::unique_ptr<MIDISampler> sampler);

    std::string backendName() const override { return name; }
    bool isAvailable() const override { return true; }
    std::optional<std::string> selectedOutputName() const override { return std::string(name); }
    std::vector<TessarineMIDIDevice> outputDevices() const override;
    TessarineMIDIResult selectOutput(std::int64_t index) override;
    TessarineMIDIResult send(ByteView bytes) override;
    TessarineMIDIResult reset() override;
    std::vector<std::string> statusLines() const override;

  private:
    void play(ByteView message);

    std::mutex mutex_;
    std::unique_ptr<MIDISampler> sampler_;
    MIDIStreamParser parser_;
};
