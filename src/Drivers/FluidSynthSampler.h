#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Model/MIDI/MIDISampler.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_audio_driver_t;

// How the built-in synthesizer produces sound.
struct FluidSynthOptions {
    // The General MIDI SoundFont. When no file exists there, nothing is loaded and the synthesizer
    // still works (silently, since FluidSynth has no instrument of its own).
    std::string soundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";
    // "" (automatic): the first of PulseAudio and ALSA that opens; with no audio device the
    // synthesizer renders offline. "offline": never open an audio device; audio is rendered on
    // request only. Any other value names one FluidSynth audio driver ("alsa", "pulseaudio", "jack",
    // "file", ...); when it cannot start, construction fails.
    std::string driver;
    // Output file of FluidSynth's "file" driver; empty keeps FluidSynth's default.
    std::string outputFile;

    // TESSARINE_SYNTH_DRIVER and TESSARINE_SYNTH_FILE, both optional.
    static FluidSynthOptions fromEnvironment();
};

// The built-in synthesizer's sampler on FluidSynth: reverb and chorus off, so that the output is
// the dry instrument and silence follows "All Sound Off" at once.
class FluidSynthSampler : public MIDISampler {
  public:
    // Creates the synthesizer, loads the SoundFont and starts the audio output. Throws
    // std::runtime_error with a description when any of them fails.
    explicit FluidSynthSampler(const FluidSynthOptions& options = FluidSynthOptions::fromEnvironment());
    ~FluidSynthSampler() override;
    FluidSynthSampler(const FluidSynthSampler&) = delete;
    FluidSynthSampler& operator=(const FluidSynthSampler&) = delete;

    bool isRunning() const override;
    void start() override;
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1) override;
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
    void sendMIDISysExEvent(std::span<const std::uint8_t> message) override;
    void sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) override;

    // True when no audio device plays the synthesizer (offline rendering).
    bool isOffline() const { return offline_; }
    // The audio driver in use, or "offline".
    const std::string& driverName() const { return driverName_; }
    bool hasSoundFont() const { return soundFontId_ >= 0; }
    double sampleRate() const { return sampleRate_; }
    // Renders the next frames into interleaved stereo samples. Only offline: with an audio device
    // playing, the device's thread renders and this returns nothing.
    std::vector<float> render(std::size_t frames);

  private:
    void startDriver(const std::string& name);

    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    _fluid_audio_driver_t* driver_ = nullptr;
    std::string driverName_;
    bool offline_ = false;
    int soundFontId_ = -1;
    double sampleRate_ = 44100.0;
};
