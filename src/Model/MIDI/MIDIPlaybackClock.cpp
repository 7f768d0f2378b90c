/*
 * Implements the playback clock on std::chrono::steady_clock and hands out one shared instance,
 * built on the first call to system(); C++ makes that static initialisation thread-safe.
 */
#include "Model/MIDI/MIDIPlaybackClock.h"

namespace {

class SystemMIDIPlaybackClock final : public MIDIPlaybackClock {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        wake.wait_until(lock, deadline);
    }
};

} // namespace

std::shared_ptr<MIDIPlaybackClock> MIDIPlaybackClock::system() {
    static const auto clock = std::make_shared<SystemMIDIPlaybackClock>();
    return clock;
}
