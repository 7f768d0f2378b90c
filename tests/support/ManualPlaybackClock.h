#pragma once

// A MIDI playback time line moved by the test: advance() steps it; runFreely() lets it jump to each
// next deadline at once, so that a long file plays through in no time with exact event times.

#include <functional>
#include <mutex>
#include <vector>

#include "Model/MIDI/MIDIPlaybackClock.h"

class ManualPlaybackClock : public MIDIPlaybackClock {
  public:
    static constexpr TimePoint origin = TimePoint{} + std::chrono::hours(1);

    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock,
                   TimePoint deadline) override {
        {
            std::lock_guard guard(mutex_);
            if (now_ >= deadline) {
                return;
            }
            if (freeRunning_) {
                now_ = deadline;
                return;
            }
        }
        wake.wait(lock); // advance() wakes it through the waker
    }

    void addWaker(std::function<void()> waker) override {
        std::lock_guard lock(wakersMutex_);
        wakers_.push_back(std::move(waker));
    }

    void advance(std::chrono::nanoseconds by) {
        {
            std::lock_guard lock(mutex_);
            now_ += by;
        }
        wakeAll();
    }

    void runFreely() {
        {
            std::lock_guard lock(mutex_);
            freeRunning_ = true;
        }
        wakeAll();
    }

  private:
    void wakeAll() {
        std::vector<std::function<void()>> wakers;
        {
            std::lock_guard lock(wakersMutex_);
            wakers = wakers_;
        }
        for (auto& wake : wakers) {
            wake();
        }
    }

    mutable std::mutex mutex_;
    TimePoint now_ = origin;
    bool freeRunning_ = false;
    std::mutex wakersMutex_;
    std::vector<std::function<void()>> wakers_;
};
