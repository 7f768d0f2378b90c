#pragma once

#include <cstdint>
#include <span>

// The sound source of the built-in synthesizer: an audio engine with a General MIDI instrument.
// src/Drivers plays it on FluidSynth; tests record the calls.
class MIDISampler {
  public:
    virtual ~MIDISampler() = default;

    virtual bool isRunning() const = 0;
    // Starts the audio output; throws std::runtime_error with the platform's description on failure.
    virtual void start() = 0;

    virtual void sendMIDIEvent(std::uint8_t status, std::uint8_t data1) = 0;
    virtual void sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) = 0;
    // The whole message, from 0xF0 to 0xF7 inclusive.
    virtual void sendMIDISysExEvent(std::span<const std::uint8_t> message) = 0;
    virtual void sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) = 0;
};
