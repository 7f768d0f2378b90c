#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The time line on which a MIDI file playback times its events. The application uses the system's
// monotonic clock; tests use a clock they move by hand, so that a schedule is checked exactly and
// a long file plays through without waiting for it.
class MIDIPlaybackClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~MIDIPlaybackClock() = default;

    virtual TimePoint now() const = 0;
    // Called with `lock` held on the mutex that guards `wake`: waits (the lock released meanwhile)
    // until this clock reaches `deadline` or `wake` is notified. It may return early; the caller
    // checks its condition again.
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                           TimePoint deadline) = 0;
    // Gives the clock a way to wake a waiting playback when its time moves other than by the system
    // clock (a clock moved by a test). The waker locks the playback's mutex and notifies. The system
    // clock never needs it.
    virtual void addWaker(std::function<void()> waker) { (void)waker; }

    // The system's monotonic clock, shared by every playback.
    static std::shared_ptr<MIDIPlaybackClock> system();
};
