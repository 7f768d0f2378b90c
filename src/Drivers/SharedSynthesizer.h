#pragma once

#include <functional>
#include <memory>

#include "Model/MIDI/MIDISampler.h"

// The process's one built-in synthesizer, built when it first has something to play. Every host
// starts with a built-in synth backend; each plays through a sampler() of this one synthesizer, so
// the SoundFont is loaded and the audio output opened once, at the first sound, instead of for
// each host as it is made (two per session) before the window can show.
//
// The build (loading the SoundFont) runs on a worker, never on the thread of the first message:
// for the guest's MIDI that is the thread that serves the guest. Messages that come while it is
// being built wait in a queue of at most queueLimit messages and play, in order, once it is there;
// further ones are dropped, with one line on the console. Until it is built a sampler counts as
// running (there is nothing to start), and a controller (the backend sends them only to silence
// the output) empties the queue instead. A build that fails drops the queued messages; the sampler
// is then not running, and the backend's next start() says why and the next message tries again.
// Any thread.
class SharedSynthesizer {
  public:
    using Make = std::function<std::unique_ptr<MIDISampler>()>;
    // Runs a job on a worker (the application's file pool unless a test gives its own).
    using Run = std::function<void(std::function<void()>)>;

    static constexpr std::size_t queueLimit = 4096;
    static constexpr const char* queueFullMessage =
        "MIDI messages dropped: the built-in synthesizer is still being loaded";

    // make builds the real synthesizer (it may throw); it is called at most once while it succeeds.
    explicit SharedSynthesizer(Make make, Run run = {});

    // A sampler that plays on the shared synthesizer; it may outlive this object.
    std::unique_ptr<MIDISampler> sampler() const;
    bool isBuilt() const;

  private:
    struct Engine;
    class Sampler;
    std::shared_ptr<Engine> engine_;
};
