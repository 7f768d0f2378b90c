// The host's MIDI channel: the guest's stream on channel 14 is buffered while the channel is open
// and played when it closes, as a Standard MIDI File or as raw MIDI; the published MIDI status.
//
// Neither kind holds up the guest: a raw stream goes to the output in small slices, one per turn
// of the engine's loop, and a file is read, checked and played on its playback thread.
//
// A file playback runs on its own thread. Its changes of the host's state are handed to the main
// thread in the order it makes them and applied there only while that playback is still the
// host's current one; whenever the host stops a playback it first applies what the playback did
// up to the stop, so nothing of a stopped playback arrives after the host's own changes.
#include <algorithm>
#include <atomic>

#include "Model/Engine/TessarineHost.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "common/MainThreadHandOff.h"

namespace {

std::string byteCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

bool beginsWithFileSignature(const Bytes& bytes) {
    const auto& signature = TessarineHost::standardMIDIFileSignature;
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

} // namespace

void TessarineHost::handleMIDIData(ByteView data) {
    if (data.empty()) {
        return;
    }
    midiBytesReceived_ += static_cast<std::int64_t>(data.size());
    if (midiStreamOverflowed_) {
        refreshMIDIStatus();
        return;
    }
    if (midiBufferedData_.size() + data.size() > midiStreamLimit) {
        // No guest may grow the buffer without bound: the stream is dropped, and what follows of
        // it until the channel closes is ignored rather than played as a stream of its own.
        midiStreamOverflowed_ = true;
        midiStreamMode.set(MIDIStreamMode::undetermined);
        midiBufferedData_.clear();
        midiState.set("Stopped");
        reportActivity(midiStreamLimitMessage, false, true);
        lastMIDIErrorMessage.set(std::string(midiStreamLimitMessage));
        refreshMIDIStatus();
        return;
    }
    if (midiBufferedData_.capacity() < midiStreamLimit) {
        // Room for the largest stream at once: a growing buffer would copy all it holds at every
        // doubling, on the main thread, while the guest waits. Pages are only taken as bytes come.
        midiBufferedData_.reserve(midiStreamLimit);
    }
    midiBufferedData_.insert(midiBufferedData_.end(), data.begin(), data.end());
    if (beginsWithFileSignature(midiBufferedData_)) {
        midiStreamMode.set(MIDIStreamMode::standardFile);
        midiFileBytesReceived_ = static_cast<std::int64_t>(midiBufferedData_.size());
        midiState.set("Receiving MIDI File");
    } else {
        midiStreamMode.set(MIDIStreamMode::raw);
        midiState.set("Receiving MIDI");
    }
    reportActivity("MIDI buffer <- " + byteCountText(data.size()), true, false);
    refreshMIDIStatus();
}

void TessarineHost::finishMIDIStream() {
    Bytes stream;
    stream.swap(midiBufferedData_);
    if (stream.empty()) {
        midiState.set("Idle");
    } else if (beginsWithFileSignature(stream)) {
        midiStreamMode.set(MIDIStreamMode::standardFile);
        midiFileBytesReceived_ = static_cast<std::int64_t>(stream.size());
        if (auto earlier = standardMIDIPlayback()) {
            earlier->stop(true);
            applyMIDIPlaybackUpdates();
        }
        auto [playback, finished] = makeStandardMIDIPlayback();
        standardMIDIPlayback.set(playback);
        playback->append(std::move(stream));
        // The file is read and checked on the playback thread; the state says it plays once the
        // check has passed, and one that turns out incomplete or too large reports why and stops
        // (see makeStandardMIDIPlayback).
        playback->finishStreamInBackground(std::move(finished));
    } else {
        midiStreamMode.set(MIDIStreamMode::raw);
        midiState.set("Raw MIDI");
        queueRawMIDI(std::move(stream));
    }
    resetMIDIStreamState();
    refreshMIDIStatus();
}

void TessarineHost::queueRawMIDI(Bytes stream) {
    if (rawMIDIQueuedBytes_ + stream.size() > midiStreamLimit) {
        // Streams closed faster than the output plays them would otherwise pile up without bound.
        reportActivity(rawMIDIQueueLimitMessage, false, true);
        lastMIDIErrorMessage.set(std::string(rawMIDIQueueLimitMessage));
        return;
    }
    rawMIDIQueuedBytes_ += stream.size();
    rawMIDIQueue_.push_back({std::move(stream), 0});
    if (rawMIDIQueue_.size() == 1 && !rawMIDISlicePosted_) {
        sendRawMIDISlice(); // the first slice at once: a short stream is played before this returns
    }
}

void TessarineHost::sendRawMIDISlice() {
    rawMIDISlicePosted_ = false;
    if (rawMIDIQueue_.empty()) {
        return;
    }
    auto& stream = rawMIDIQueue_.front();
    const auto slice =
        ByteView(stream.bytes)
            .subspan(stream.sent, std::min(rawMIDISliceSize, stream.bytes.size() - stream.sent));
    auto error = midiBackend()->send(slice);
    stream.sent += slice.size();
    const bool finished = error || stream.sent == stream.bytes.size();
    if (error) {
        // The rest of this stream is dropped, as the output stops at its first failing message.
        const auto message = error->errorDescription();
        if (lastMIDIErrorMessage() != message) {
            reportActivity("MIDI send failed: " + message, false, true);
            lastMIDIErrorMessage.set(message);
        }
    } else if (finished) {
        lastMIDIErrorMessage.set(std::nullopt);
        ++midiMessagesSent_;
        reportActivity("MIDI <- " + byteCountText(stream.bytes.size()), true, false);
    }
    if (finished) {
        rawMIDIQueuedBytes_ -= stream.bytes.size();
        rawMIDIQueue_.pop_front();
        refreshMIDIStatus();
    }
    if (!rawMIDIQueue_.empty()) {
        rawMIDISlicePosted_ = true;
        scheduler().post(whileAlive([generation = rawMIDIGeneration_](TessarineHost& host) {
            if (host.rawMIDIGeneration_ == generation) {
                host.sendRawMIDISlice();
            }
        }));
    }
}

bool TessarineHost::discardQueuedRawMIDI() {
    const bool dropped = !rawMIDIQueue_.empty();
    ++rawMIDIGeneration_;
    rawMIDIQueue_.clear();
    rawMIDIQueuedBytes_ = 0;
    rawMIDISlicePosted_ = false;
    return dropped;
}

TessarineMIDIResult TessarineHost::selectMIDIOutput(std::int64_t index) {
    const auto backend = midiBackend();
    auto error =
        backend
            ? backend->selectOutput(index)
            : TessarineMIDIResult(TessarineMIDIError::unavailable(TessarineMIDIError::notAvailableMessage));
    lastMIDIErrorMessage.set(error ? std::optional(error->errorDescription()) : std::nullopt);
    refreshMIDIStatus();
    return error;
}

TessarineMIDIResult TessarineHost::resetMIDIOutput() {
    const auto backend = midiBackend();
    auto error =
        backend
            ? backend->reset()
            : TessarineMIDIResult(TessarineMIDIError::unavailable(TessarineMIDIError::notAvailableMessage));
    lastMIDIErrorMessage.set(error ? std::optional(error->errorDescription()) : std::nullopt);
    midiState.set(error ? "Error" : "Stopped");
    refreshMIDIStatus();
    return error;
}

void TessarineHost::stopMIDIPlayback() {
    discardQueuedRawMIDI();
    if (auto playback = standardMIDIPlayback()) {
        playback->stop(true);
        applyMIDIPlaybackUpdates();
    }
    standardMIDIPlayback.set(nullptr);
    resetMIDIStreamState();
    if (auto error = midiBackend()->reset()) {
        const auto message = error->errorDescription();
        lastMIDIErrorMessage.set(message);
        midiState.set("Error");
        reportActivity("MIDI stop failed: " + message, false, true);
    } else {
        lastMIDIErrorMessage.set(std::nullopt);
        midiState.set("Stopped");
        reportActivity("MIDI playback stopped", false, false);
    }
    refreshMIDIStatus();
}

void TessarineHost::sendMIDI(ByteView data) {
    if (auto error = midiBackend()->send(data)) {
        const auto message = error->errorDescription();
        if (lastMIDIErrorMessage() != message) {
            reportActivity("MIDI send failed: " + message, false, true);
            lastMIDIErrorMessage.set(message);
        }
    } else {
        lastMIDIErrorMessage.set(std::nullopt);
        ++midiMessagesSent_;
        reportActivity("MIDI <- " + byteCountText(data.size()), true, false);
    }
    refreshMIDIStatus();
}

void TessarineHost::refreshMIDIStatus() {
    TessarineMIDIStatus status;
    status.state = midiState();
    if (const auto& backend = midiBackend()) {
        status.backendName = backend->backendName();
        status.selectedOutputName = backend->selectedOutputName().value_or("None");
        status.isAvailable = backend->isAvailable();
        status.statusLines = backend->statusLines();
    }
    status.bytesReceived = midiBytesReceived();
    status.fileBytesReceived = midiFileBytesReceived();
    if (const auto& playback = standardMIDIPlayback()) {
        const auto progress = playback->progress();
        status.expectedFileBytes = progress.expectedFileByteCount;
        status.completedFileTracks = progress.completedFileTrackCount;
        status.expectedFileTracks = progress.expectedFileTrackCount;
    }
    status.messagesSent = midiMessagesSent();
    status.lastError = lastMIDIErrorMessage();
    midiMonitorStatus.set(std::move(status));
}

void TessarineHost::resetMIDIStreamState() {
    midiStreamMode.set(MIDIStreamMode::undetermined);
    midiBufferedData_.clear();
    midiStreamOverflowed_ = false;
}

// The guest reset's share: the playback is stopped with an output reset and forgotten, and what
// it handed over before the stop is dropped with it (the reset has already cleared the state).
// Raw streams still waiting are dropped too, and the output silenced if any was playing.
void TessarineHost::discardStandardMIDIPlayback() {
    if (discardQueuedRawMIDI() && !standardMIDIPlayback()) {
        (void)midiBackend()->reset();
    }
    if (auto playback = standardMIDIPlayback()) {
        playback->stop(true);
    }
    standardMIDIPlayback.set(nullptr);
    midiPlaybackUpdates_->takeAll();
}

void TessarineHost::applyMIDIPlaybackUpdates() {
    for (auto& update : midiPlaybackUpdates_->takeAll()) {
        if (standardMIDIPlayback() && update.playbackGeneration == midiPlaybackGeneration_) {
            update.apply(*this);
        }
    }
}

// The playback's three actions. Sending and resetting call the backend on the playback thread
// (each backend serializes its own calls); the host's state changes go through the hand-off to
// the main thread: at once when the action runs there, else with one posted call per batch.
// Also returns the action for the end of the stream's check: an incomplete or refused file leaves
// the host stopped, and the figures read by the check are shown.
std::pair<std::shared_ptr<StandardMIDIFileStreamPlayback>, std::function<void(bool complete)>>
TessarineHost::makeStandardMIDIPlayback() {
    const std::uint64_t generation = ++midiPlaybackGeneration_;
    std::weak_ptr<common::MainThreadHandOff<MIDIPlaybackUpdate>> updates = midiPlaybackUpdates_;
    common::Scheduler* mainScheduler = &scheduler();
    const auto mainThread = mainThread_;
    common::Scheduler::Work apply = whileAlive([](TessarineHost& host) { host.applyMIDIPlaybackUpdates(); });
    auto handOver = [=](std::function<void(TessarineHost&)> change) {
        auto queue = updates.lock();
        if (!queue) {
            return; // the host is gone
        }
        const bool firstOfBatch = queue->push({generation, std::move(change)});
        if (std::this_thread::get_id() == mainThread) {
            apply();
        } else if (firstOfBatch) {
            mainScheduler->post(apply);
        }
    };

    auto backend = midiBackend();
    // Sends are counted on the playback thread and handed over as one change per batch, so a dense
    // file costs the main thread one status refresh per batch, not one per event.
    auto unapplied = std::make_shared<std::atomic<std::int64_t>>(0);
    auto sendMessage = [backend, handOver, unapplied](ByteView message) -> TessarineMIDIResult {
        auto error = backend->send(message);
        if (!error && unapplied->fetch_add(1) == 0) {
            handOver([unapplied](TessarineHost& host) {
                host.lastMIDIErrorMessage.set(std::nullopt);
                host.midiMessagesSent_ += unapplied->exchange(0);
                host.midiState.set("Playing MIDI File");
                host.refreshMIDIStatus();
            });
        }
        return error;
    };
    auto resetOutput = [backend]() -> TessarineMIDIResult { return backend->reset(); };
    auto report = [handOver](const std::string& text, bool isError) {
        handOver([text, isError](TessarineHost& host) {
            host.reportActivity(text, false, isError);
            if (isError) {
                host.lastMIDIErrorMessage.set(text);
            }
            host.refreshMIDIStatus();
        });
    };
    auto finished = [handOver](bool complete) {
        handOver([complete](TessarineHost& host) {
            host.midiState.set(complete ? "Playing MIDI File" : "Stopped");
            host.refreshMIDIStatus();
        });
    };
    // The file has played to its end: the status returns to idle.
    auto ended = [handOver] {
        handOver([](TessarineHost& host) {
            host.midiState.set("Idle");
            host.refreshMIDIStatus();
        });
    };
    return {std::make_shared<StandardMIDIFileStreamPlayback>(
                std::move(sendMessage), std::move(resetOutput), std::move(report),
                environment_.midiPlaybackClock, std::move(ended)),
            std::move(finished)};
}

std::pair<std::int64_t, std::int64_t> TessarineHost::standardMIDIPlaybackTrackCounts() const {
    const auto& playback = standardMIDIPlayback();
    if (!playback) {
        return {0, 0};
    }
    const auto progress = playback->progress();
    return {progress.completedFileTrackCount, progress.expectedFileTrackCount.value_or(0)};
}
