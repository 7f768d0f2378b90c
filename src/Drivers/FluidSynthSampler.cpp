/*
 * Plays MIDI events through FluidSynth, either to an audio driver or offline, where the caller
 * pulls the sound with render(). The constructor creates settings, synthesizer, sound bank and
 * output in that order, each step needing the ones before it, and the destructor takes them down
 * in reverse. Events are split by their status byte and passed to the matching FluidSynth call.
 */
#include "Drivers/FluidSynthSampler.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace {

const std::string kOffline = "offline";

// FluidSynth reports every failed probe of an audio driver on standard error; our own errors say
// what failed, so its log stays quiet.
void silenceFluidSynthLog() {
    // FluidSynth's log functions belong to the whole process, so setting them once covers every
    // later sampler as well.
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, nullptr, nullptr);
        }
    });
}

// An unset variable and an empty one give the same result, since a std::string must not be built
// from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The callback is a C function pointer, so the lambda captures nothing and reaches its state
// through the data pointer. The walk cannot be stopped early; found therefore stays set once a
// name matched.
bool isKnownDriver(fluid_settings_t* settings, const std::string& name) {
    struct Search {
        const std::string* wanted;
        bool found = false;
    } search{&name};
    fluid_settings_foreach_option(settings, "audio.driver", &search,
                                  [](void* data, const char*, const char* option) {
                                      auto* s = static_cast<Search*>(data);
                                      if (*s->wanted == option) {
                                          s->found = true;
                                      }
                                  });
    return search.found;
}

} // namespace

FluidSynthOptions FluidSynthOptions::fromEnvironment() {
    FluidSynthOptions options;
    options.driver = environment("TESSARINE_SYNTH_DRIVER");
    options.outputFile = environment("TESSARINE_SYNTH_FILE");
    return options;
}

FluidSynthSampler::FluidSynthSampler(const FluidSynthOptions& options) {
    silenceFluidSynthLog();
    settings_ = new_fluid_settings();
    if (!settings_) {
        throw std::runtime_error("The synthesizer settings could not be created.");
    }
    // These switches must be set before new_fluid_synth, which reads the settings when it creates
    // the synthesizer.
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    fluid_settings_getnum(settings_, "synth.sample-rate", &sampleRate_);
    if (!options.outputFile.empty()) {
        fluid_settings_setstr(settings_, "audio.file.name", options.outputFile.c_str());
    }

    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        delete_fluid_settings(settings_);
        throw std::runtime_error("The synthesizer could not be created.");
    }
    try {
        std::error_code ec;
        // A missing bank, or a path that cannot be examined, is no error: the synthesizer runs
        // without sounds from it. Only a bank that exists but fails to load ends the construction.
        if (std::filesystem::exists(options.soundFontPath, ec)) {
            soundFontId_ = fluid_synth_sfload(synth_, options.soundFontPath.c_str(), 1);
            if (soundFontId_ == FLUID_FAILED) {
                soundFontId_ = -1;
                throw std::runtime_error("The sound bank " + options.soundFontPath + " could not be loaded.");
            }
        }
        if (options.driver == kOffline) {
            offline_ = true;
            driverName_ = kOffline;
        } else if (!options.driver.empty()) {
            // A driver asked for by name has no fallback: its failure leaves the constructor as an
            // exception, unlike the candidates below, which are tried in turn.
            startDriver(options.driver);
        } else {
            for (const char* candidate : {"pulseaudio", "alsa"}) {
                try {
                    startDriver(candidate);
                    break;
                } catch (const std::runtime_error&) {
                }
            }
            if (!driver_) {
                offline_ = true; // no audio device: the synthesizer still takes every event
                driverName_ = kOffline;
            }
        }
    } catch (const std::exception&) {
        // The destructor does not run for an object whose constructor throws, so the synthesizer
        // and its settings are freed here before the exception goes on.
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
        throw;
    }
}

FluidSynthSampler::~FluidSynthSampler() {
    // The driver goes first because its audio thread keeps drawing samples from the synthesizer;
    // deleting the synthesizer earlier would leave that thread reading freed memory.
    if (driver_) {
        delete_fluid_audio_driver(driver_);
    }
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
}

// Throws with driver_ still null when the name is unknown or the device does not open, so the
// constructor can go on to its next candidate. driverName_ changes only after a success.
void FluidSynthSampler::startDriver(const std::string& name) {
    if (!isKnownDriver(settings_, name)) {
        throw std::runtime_error("The audio driver \"" + name + "\" is not available.");
    }
    fluid_settings_setstr(settings_, "audio.driver", name.c_str());
    driver_ = new_fluid_audio_driver(settings_, synth_);
    if (!driver_) {
        throw std::runtime_error("The audio output \"" + name + "\" could not be started.");
    }
    driverName_ = name;
}

// Offline counts as running, which keeps start() from opening a device for a sampler that is read
// through render().
bool FluidSynthSampler::isRunning() const {
    return offline_ || driver_ != nullptr;
}

void FluidSynthSampler::start() {
    if (!isRunning()) {
        startDriver(driverName_);
    }
}

void FluidSynthSampler::sendMIDIEvent(std::uint8_t status, std::uint8_t data1) {
    // The low four bits are the channel and the high four the kind of event: 0xC3 is a program
    // change on channel 3, counted from 0.
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0xC0:
        fluid_synth_program_change(synth_, channel, data1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, data1);
        break;
    default:
        break; // system common messages do not sound
    }
}

void FluidSynthSampler::sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
        // The release velocity in data2 is dropped, as FluidSynth's note-off takes none.
        fluid_synth_noteoff(synth_, channel, data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth_, channel, data1, data2); // velocity 0 is a note-off
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, data1, data2);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, data1, data2);
        break;
    case 0xE0:
        // Two 7-bit halves make a 14-bit value, low half first in the message: data1 0x00 and
        // data2 0x40 give 8192, the centre position.
        fluid_synth_pitch_bend(synth_, channel, (data2 << 7) | data1);
        break;
    default:
        break;
    }
}

void FluidSynthSampler::sendMIDISysExEvent(std::span<const std::uint8_t> message) {
    // A single byte holds no body, and if it were 0xF7 the subtraction below would wrap around.
    // For the six bytes F0 7E 7F 09 01 F7 the body is the four from 7E to 01; without the closing
    // F7 only the first byte is left off.
    if (message.size() < 2) {
        return;
    }
    // FluidSynth takes the body without the 0xF0 and 0xF7 frame.
    auto body = message.subspan(1, message.size() - (message.back() == 0xF7 ? 2 : 1));
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(body.data()), static_cast<int>(body.size()),
                      nullptr, nullptr, nullptr, 0);
}

void FluidSynthSampler::sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) {
    fluid_synth_cc(synth_, channel, controller, value);
}

std::vector<float> FluidSynthSampler::render(std::size_t frames) {
    // With a driver running, its thread consumes the synthesizer's output, and rendering here as
    // well would take samples away from it.
    if (!offline_) {
        return {};
    }
    // Two floats per frame, left and right interleaved.
    std::vector<float> samples(frames * 2);
    // FluidSynth renders at most a few blocks per call comfortably; go in slices.
    constexpr std::size_t kSlice = 4096;
    // For 10000 frames the slices are 4096, 4096 and 1808.
    for (std::size_t done = 0; done < frames; done += kSlice) {
        const auto count = static_cast<int>(std::min(kSlice, frames - done));
        float* base = samples.data() + done * 2;
        // Both channels write into the same buffer, with offsets 0 and 1 and a stride of 2, so
        // left lands on 0, 2, 4 and right on 1, 3, 5.
        fluid_synth_write_float(synth_, count, base, 0, 2, base, 1, 2);
    }
    return samples;
}
