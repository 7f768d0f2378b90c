#pragma once

#include <functional>
#include <memory>

#include "Model/MIDI/MIDISampler.h"

// The process's one built-in synthesizer, built when it first has something to play. Every host
// starts with a built-in synth backend; each plays through a sampler() of this one synthesizer, so
// the SoundFont is loaded and the audio output opened once, at the first sound, instead of for
// each host as it is made (two per session) before the window can show.
//
// Until it is built a sampler counts as running (there is nothing to start), and a controller
// (the backend sends them only to silence the output) is dropped. A build that fails
// drops the message that asked for it; the sampler is then not running, and the backend's next
// start() tries again and reports why it cannot. Any thread.
class SharedSynthesizer {
  public:
    using Make = std::function<std::unique_ptr<MIDISampler>()>;

    // make builds the real synthesizer (it may throw); it is called at most once while it succeeds.
    explicit SharedSynthesizer(Make make);

    // A sampler that plays on the shared synthesizer; it may outlive this object.
    std::unique_ptr<MIDISampler> sampler() const;
    bool isBuilt() const;

  private:
    struct Engine;
    class Sampler;
    std::shared_ptr<Engine> engine_;
};
