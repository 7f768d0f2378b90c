/*
 * Plays the part of a MIDI output device with a single fixed port, so that a test can see what a
 * player sent and when. The player's thread goes through send() and reset(), which record under
 * one mutex and signal a condition variable; the test's thread reads copies or sleeps in
 * waitForSends(). Failures are switched on from the test, and the same mutex guards them.
 */
#pragma once

// A MIDI output that records every message with the time it arrived on a playback clock. Safe to
// call from the playback thread while the test reads it; the test can wait for a number of sends.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Model/MIDI/MIDIPlaybackClock.h"
#include "Model/MIDI/TessarineMIDIBackend.h"

class RecordingMIDIBackend : public TessarineMIDIBackend {
  public:
    struct Send {
        Bytes bytes;
        MIDIPlaybackClock::TimePoint at;
    };

    explicit RecordingMIDIBackend(std::shared_ptr<MIDIPlaybackClock> clock = MIDIPlaybackClock::system())
        : clock_(std::move(clock)) {}

    std::string backendName() const override { return "Recorder"; }
    bool isAvailable() const override { return true; }
    std::optional<std::string> selectedOutputName() const override { return "Recorder Output"; }
    std::vector<TessarineMIDIDevice> outputDevices() const override { return {{0, "Recorder Output", true}}; }
    // An empty result means success; index 0 is the one device listed, and any other gives
    // invalidDestination.
    TessarineMIDIResult selectOutput(std::int64_t index) override {
        return index == 0 ? std::nullopt : TessarineMIDIResult(TessarineMIDIError::invalidDestination(index));
    }
    TessarineMIDIResult send(ByteView bytes) override {
        std::lock_guard lock(mutex_);
        // Counted before the failure check: three sends while a failure is set raise sendCalls()
        // by 3 and leave sends() as it was.
        ++sendCalls_;
        if (sendFailure_) {
            return sendFailure_;
        }
        // The clock is read with mutex_ held, so entries stand in the order of their times; now()
        // must therefore not call back into this object.
        sends_.push_back({Bytes(bytes.begin(), bytes.end()), clock_->now()});
        changed_.notify_all();
        return std::nullopt;
    }
    TessarineMIDIResult reset() override {
        std::lock_guard lock(mutex_);
        ++resets_;
        changed_.notify_all();
        return resetFailure_;
    }
    std::vector<std::string> statusLines() const override {
        return {"Backend: Recorder", "Available: yes", "Selected output: Recorder Output"};
    }

    // The error stays in force for each later send until this is called again with an empty value.
    void failSends(std::optional<TessarineMIDIError> error) {
        std::lock_guard lock(mutex_);
        sendFailure_ = std::move(error);
    }
    void failResets(std::optional<TessarineMIDIError> error) {
        std::lock_guard lock(mutex_);
        resetFailure_ = std::move(error);
    }
    std::vector<Send> sends() const {
        std::lock_guard lock(mutex_);
        return sends_;
    }
    std::vector<Bytes> messages() const {
        std::lock_guard lock(mutex_);
        std::vector<Bytes> list;
        for (const auto& s : sends_) {
            list.push_back(s.bytes);
        }
        return list;
    }
    int sendCalls() const {
        std::lock_guard lock(mutex_);
        return sendCalls_;
    }
    int resets() const {
        std::lock_guard lock(mutex_);
        return resets_;
    }
    // Waits until `count` messages have been recorded; false after the (generous) timeout.
    bool waitForSends(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60)) const {
        std::unique_lock lock(mutex_);
        // The size is tested before sleeping, so a count already reached returns at once; refused
        // sends do not add to it, and a wake from reset() only tests again.
        return changed_.wait_for(lock, timeout, [&] { return sends_.size() >= count; });
    }

  private:
    std::shared_ptr<MIDIPlaybackClock> clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Send> sends_;
    int sendCalls_ = 0;
    int resets_ = 0;
    std::optional<TessarineMIDIError> sendFailure_;
    std::optional<TessarineMIDIError> resetFailure_;
};
