// The playback thread of a Standard MIDI File: its work queue, its time line of events, stop and
// the end-of-stream check.
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"

#include <algorithm>
#include <cmath>

StandardMIDIFileStreamPlayback::StandardMIDIFileStreamPlayback(SendMessage sendMessage,
                                                               ResetOutput resetOutput, Report report,
                                                               std::shared_ptr<MIDIPlaybackClock> clock,
                                                               Ended ended)
    : sendMessage_(std::move(sendMessage)), resetOutput_(std::move(resetOutput)), report_(std::move(report)),
      ended_(std::move(ended)), clock_(clock ? std::move(clock) : MIDIPlaybackClock::system()) {
    std::weak_ptr<Signal> weakSignal = signal_;
    clock_->addWaker([weakSignal] {
        if (auto signal = weakSignal.lock()) {
            std::lock_guard lock(signal->mutex);
            signal->wake.notify_all();
        }
    });
    // The thread starts by taking the mutex, so it sees its own id once the constructor is done.
    std::lock_guard lock(signal_->mutex);
    worker_ = std::thread([this] { run(); });
    workerId_ = worker_.get_id();
}

StandardMIDIFileStreamPlayback::Message::Message(std::uint8_t status, ByteView dataBytes) {
    data[0] = status;
    const auto count = std::min<std::size_t>(dataBytes.size(), data.size() - 1);
    std::copy_n(dataBytes.begin(), count, data.begin() + 1);
    size = static_cast<std::uint8_t>(1 + count);
}

StandardMIDIFileStreamPlayback::~StandardMIDIFileStreamPlayback() {
    abandon_ = true;
    {
        std::lock_guard lock(signal_->mutex);
        signal_->quit = true;
    }
    signal_->wake.notify_all();
    if (!worker_.joinable()) {
        return;
    }
    if (isOnQueue()) {
        worker_.detach(); // released by one of its own actions: the loop ends after this call
    } else {
        worker_.join();
    }
}

// Sends what is due first, then takes the next piece of work, then sleeps until the next event
// is due or work arrives. Neither the actions nor the work run with the mutex held.
void StandardMIDIFileStreamPlayback::run() {
    const auto signal = signal_; // the loop checks the quit flag after each action, even when that
                                 // action was the last owner's release of this playback
    std::unique_lock lock(signal->mutex);
    while (!signal->quit) {
        if (cursor_ < pending_.size() && clock_->now() >= pending_[cursor_].at) {
            const Message message = pending_[cursor_].bytes;
            ++cursor_;
            lock.unlock();
            (void)sendMessage_(message.view()); // a failed send is not retried; later events still play
            if (endsNow() && ended_) {
                ended_();
            }
            lock.lock();
            continue;
        }
        if (!tasks_.empty()) {
            auto work = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        if (cursor_ < pending_.size()) {
            clock_->waitUntil(signal_->wake, lock, pending_[cursor_].at);
        } else {
            signal_->wake.wait(lock);
        }
    }
}

void StandardMIDIFileStreamPlayback::post(std::function<void()> work) {
    {
        std::lock_guard lock(signal_->mutex);
        tasks_.push_back(std::move(work));
    }
    signal_->wake.notify_all();
}

void StandardMIDIFileStreamPlayback::append(ByteView bytes) {
    append(Bytes(bytes.begin(), bytes.end()));
}

void StandardMIDIFileStreamPlayback::append(Bytes&& bytes) {
    post([this, bytes = std::move(bytes)]() mutable {
        if (data_.empty()) {
            data_ = std::move(bytes);
        } else {
            data_.insert(data_.end(), bytes.begin(), bytes.end());
        }
        scheduleAvailableEvents();
    });
}

StandardMIDIFileStreamPlayback::TimePoint
StandardMIDIFileStreamPlayback::deadline(double eventSeconds) const {
    const double clamped =
        std::isnan(eventSeconds) ? 0.0 : std::clamp(eventSeconds, 0.0, maximumEventSeconds);
    const auto nanoseconds = static_cast<std::int64_t>(clamped * 1e9);
    return *startTime_ + std::chrono::nanoseconds(nanoseconds < 1 ? 0 : nanoseconds);
}

void StandardMIDIFileStreamPlayback::scheduleAvailableEvents() {
    if (exceedsEventBudget_) {
        return;
    }
    auto result = parse(data_, {maximumEventCount, &abandon_});
    if (result.exceedsEventBudget) {
        exceedsEventBudget_ = true;
        stopOnQueue(true);
        return;
    }
    if (result.failure) {
        return; // the figures keep their last values
    }
    isComplete_ = result.isComplete;
    expectedByteCount_ = result.expectedByteCount;
    completedTrackCount_ = result.completedTrackCount;
    expectedTrackCount_ = result.expectedTrackCount;
    {
        std::lock_guard lock(signal_->mutex);
        progress_ = {expectedByteCount_, completedTrackCount_, expectedTrackCount_};
    }

    // Each track's events only ever grow at its end as bytes arrive, so the events not scheduled
    // yet are those past each track's scheduled count (also when a later track's events fall
    // between ones already scheduled).
    auto isScheduled = [this](const ScheduledMIDIFileEvent& event) {
        return event.track < scheduledPerTrack_.size() &&
               event.indexInTrack < scheduledPerTrack_[event.track];
    };
    const auto fresh = std::count_if(result.events.begin(), result.events.end(),
                                     [&](const auto& event) { return !isScheduled(event); });
    if (fresh == 0) {
        return;
    }
    if (!startTime_) {
        startTime_ = clock_->now();
        report_(startedMessage, false);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    cursor_ = 0;
    pending_.reserve(pending_.size() + static_cast<std::size_t>(fresh));
    for (auto& event : result.events) {
        if (isScheduled(event)) {
            continue;
        }
        if (scheduledPerTrack_.size() <= event.track) {
            scheduledPerTrack_.resize(event.track + 1, 0);
        }
        pending_.push_back(
            {deadline(event.seconds), event.tick, event.track, event.indexInTrack, std::move(event.bytes)});
    }
    for (const auto& event : pending_) {
        auto& count = scheduledPerTrack_[event.track];
        count = std::max<std::size_t>(count, std::size_t(event.indexInTrack) + 1);
    }
    std::stable_sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
        if (a.at != b.at) {
            return a.at < b.at;
        }
        if (a.tick != b.tick) {
            return a.tick < b.tick;
        }
        return a.track != b.track ? a.track < b.track : a.indexInTrack < b.indexInTrack;
    });
    scheduledEventCount_ += fresh;
}

bool StandardMIDIFileStreamPlayback::endsNow() {
    if (!streamComplete_ || endAnnounced_ || cursor_ < pending_.size()) {
        return false;
    }
    endAnnounced_ = true;
    return true;
}

void StandardMIDIFileStreamPlayback::stopOnQueue(bool shouldResetOutput) {
    // A stopped playback does not end by playing: nothing is announced.
    endAnnounced_ = true;
    pending_.clear();
    pending_.shrink_to_fit();
    cursor_ = 0;
    scheduledPerTrack_.clear();
    scheduledEventCount_ = 0;
    startTime_.reset();
    if (shouldResetOutput) {
        (void)resetOutput_(); // a failed reset changes nothing here
    }
}

void StandardMIDIFileStreamPlayback::stop(bool shouldResetOutput) {
    abandon_ = true;
    syncOnQueue([this, shouldResetOutput] {
        stopOnQueue(shouldResetOutput);
        abandon_ = false;
    });
}

bool StandardMIDIFileStreamPlayback::finishOnQueue(std::optional<std::string>& reason) {
    scheduleAvailableEvents();
    if (abandon_) {
        return false; // stopped meanwhile: the stop says what happens
    }
    if (exceedsEventBudget_) {
        reason = tooManyEventsMessage;
        return false;
    }
    if (expectedByteCount_ && static_cast<std::int64_t>(data_.size()) >= *expectedByteCount_) {
        isComplete_ = true;
    }
    if (expectedTrackCount_ && *expectedTrackCount_ > 0 && completedTrackCount_ >= *expectedTrackCount_) {
        isComplete_ = true;
    }
    if (isComplete_) {
        streamComplete_ = true;
        // A file whose events were all sent already (or that has none) ends here.
        if (endsNow() && ended_) {
            ended_();
        }
        return true;
    }
    stopOnQueue(true);
    if (expectedByteCount_) {
        reason = "MIDI file stream ended before the file was complete (" + std::to_string(data_.size()) +
                 "/" + std::to_string(*expectedByteCount_) + " bytes); playback stopped";
    } else if (!expectedTrackCount_) {
        reason = "MIDI file stream ended before the file size was known; playback stopped";
    } else {
        reason = "MIDI file stream ended before all tracks were complete (" +
                 std::to_string(completedTrackCount_) + "/" + std::to_string(*expectedTrackCount_) +
                 " tracks); playback stopped";
    }
    return false;
}

bool StandardMIDIFileStreamPlayback::finishStream() {
    std::optional<std::string> reason;
    const bool complete = syncOnQueue([this, &reason] { return finishOnQueue(reason); });
    if (reason) {
        report_(*reason, true);
    }
    return complete;
}

void StandardMIDIFileStreamPlayback::finishStreamInBackground(std::function<void(bool complete)> finished) {
    post([this, finished = std::move(finished)] {
        std::optional<std::string> reason;
        const bool complete = finishOnQueue(reason);
        if (abandon_) {
            return;
        }
        if (reason) {
            report_(*reason, true);
        }
        if (finished) {
            finished(complete);
        }
    });
}

std::optional<std::int64_t> StandardMIDIFileStreamPlayback::expectedFileByteCount() const {
    return syncOnQueue([this] { return expectedByteCount_; });
}

std::int64_t StandardMIDIFileStreamPlayback::completedFileTrackCount() const {
    return syncOnQueue([this] { return completedTrackCount_; });
}

std::optional<std::int64_t> StandardMIDIFileStreamPlayback::expectedFileTrackCount() const {
    return syncOnQueue([this] { return expectedTrackCount_; });
}

StandardMIDIFileStreamPlayback::Progress StandardMIDIFileStreamPlayback::progress() const {
    std::lock_guard lock(signal_->mutex);
    return progress_;
}
