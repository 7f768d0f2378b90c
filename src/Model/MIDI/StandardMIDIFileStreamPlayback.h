#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "Model/Engine/TessarineBytes.h"
#include "Model/MIDI/MIDIPlaybackClock.h"
#include "Model/MIDI/TessarineMIDIBackend.h"
#include "Model/MIDI/TessarineMIDIError.h"

// Plays a Standard MIDI File whose bytes may arrive in pieces. Each append parses everything
// received so far, times every channel event from the file's tempo changes and schedules the
// events not scheduled yet. One playback thread keeps the scheduled events in a list sorted by
// time, with a cursor at the next one, and sleeps on a condition variable until that event is due
// or new work arrives. It talks to no MIDI output itself: its owner gives it three actions, to
// send one message, to reset the output and to report a line.
//
// Everything but the three actions' own work runs on the playback thread: append() and
// finishStreamInBackground() hand their work over and return; finishStream(), stop() and the three
// figures wait for the thread (unless they are called on it). stop() first tells a parse in
// progress to give up, so it never waits for a whole file to be read. A file with more than
// maximumEventCount events is refused whole: events are held inline (a few bytes each), so the
// memory of a playback stays within a fixed budget per event. Events are sent only on the playback thread,
// and events that are due are sent before the thread takes further work, so a waiting call returns after
// every event due by then has been sent.
class StandardMIDIFileStreamPlayback {
  public:
    using SendMessage = std::function<TessarineMIDIResult(ByteView message)>;
    using ResetOutput = std::function<TessarineMIDIResult()>;
    using Report = std::function<void(const std::string& text, bool isError)>;
    // Called once, on the playback thread, when a complete file has sent its last event.
    using Ended = std::function<void()>;

    // A channel message of a file: a status byte and at most two data bytes, held inline.
    struct Message {
        std::array<std::uint8_t, 3> data{};
        std::uint8_t size = 0;

        Message() = default;
        Message(std::uint8_t status, ByteView dataBytes);
        ByteView view() const { return ByteView(data.data(), size); }
        operator Bytes() const { return Bytes(data.begin(), data.begin() + size); }
        bool operator==(const Message& other) const { return *this == other.view(); }
        bool operator==(ByteView bytes) const {
            return std::equal(bytes.begin(), bytes.end(), data.begin(), data.begin() + size) &&
                   bytes.size() == size;
        }
        friend bool operator==(const Message& message, const Bytes& bytes) {
            return message == ByteView(bytes);
        }
    };

    // Positions and counts of events: a file holds at most maximumEventCount of them, so 32 bits
    // suffice, and the records of a file at the cap stay small (compact fields, no padding).
    using EventIndex = std::uint32_t;

    // One channel event of the file, timed from the start of the file.
    struct ScheduledMIDIFileEvent {
        double seconds = 0;
        std::int64_t tick = 0;
        EventIndex order = 0;        // position in file order over all tracks, first track first
        EventIndex track = 0;        // the chunk it came from
        EventIndex indexInTrack = 0; // its position among that chunk's events
        Message bytes;               // status byte and data bytes
    };

    struct ParseResult {
        std::vector<ScheduledMIDIFileEvent> events; // sorted by tick, ties in file order
        bool isComplete = false;
        std::optional<std::int64_t> expectedByteCount;
        std::int64_t completedTrackCount = 0;
        std::optional<std::int64_t> expectedTrackCount;
        // Set when the bytes cannot be a file this playback plays (the other fields are then empty).
        std::optional<TessarineMIDIError> failure;
        // Set with the failure when the file holds more events than the parse may keep.
        bool exceedsEventBudget = false;
    };

    // What a parse may keep and when it gives up: at most `maximumEvents` events; a parse whose
    // `abandon` flag is raised stops early and reports a failure.
    struct ParseLimits {
        std::size_t maximumEvents = maximumEventCount;
        const std::atomic<bool>* abandon = nullptr;
    };

    struct TrackEvent {
        std::int64_t tick = 0;
        EventIndex order = 0;
        Message bytes;
    };
    struct TempoEvent {
        std::int64_t tick = 0;
        std::int64_t microsecondsPerQuarter = 0;
    };
    struct TrackParseResult {
        std::vector<TrackEvent> events;
        std::vector<TempoEvent> tempoEvents;
        bool isComplete = false;
        bool stoppedByLimits = false; // the event budget ran out or the parse was abandoned
    };

    // The three figures together, read without waiting for the playback thread.
    struct Progress {
        std::optional<std::int64_t> expectedFileByteCount;
        std::int64_t completedFileTrackCount = 0;
        std::optional<std::int64_t> expectedFileTrackCount;
        bool operator==(const Progress&) const = default;
    };

    static constexpr const char* startedMessage = "MIDI file playback started";
    static constexpr const char* invalidTrackHeaderMessage = "Invalid MIDI track header.";
    static constexpr const char* unsupportedTimingMessage = "Unsupported MIDI file timing format.";
    // Event times are kept within this offset from the start, so that absurd delta times and tempos
    // can neither overflow the clock nor wrap around to an early time.
    static constexpr double maximumEventSeconds = 100.0 * 365 * 24 * 3600;
    static constexpr std::size_t maximumEventCount = 2'000'000;
    static constexpr const char* tooManyEventsMessage =
        "MIDI file has more than 2000000 events; it was not played";

    StandardMIDIFileStreamPlayback(SendMessage sendMessage, ResetOutput resetOutput, Report report,
                                   std::shared_ptr<MIDIPlaybackClock> clock = MIDIPlaybackClock::system(),
                                   Ended ended = {});
    // Cancels every pending event and ends the playback thread (without resetting the output).
    ~StandardMIDIFileStreamPlayback();
    StandardMIDIFileStreamPlayback(const StandardMIDIFileStreamPlayback&) = delete;
    StandardMIDIFileStreamPlayback& operator=(const StandardMIDIFileStreamPlayback&) = delete;

    // Adds bytes of the file; returns at once, the parse and scheduling follow on the playback thread.
    void append(ByteView bytes);
    void append(Bytes&& bytes);
    // Whether the file is complete. When it is, its events stay scheduled; when it is not, the
    // playback stops (resetting the output) and reports why as an error, on the calling thread.
    bool finishStream();
    // The same check on the playback thread; the calling thread goes on at once. `finished` is
    // called on the playback thread with the outcome, after the report of an incomplete file. A
    // playback stopped before the check runs calls neither.
    void finishStreamInBackground(std::function<void(bool complete)> finished);
    // Cancels every event still scheduled; resets the output when asked.
    void stop(bool shouldResetOutput);

    std::optional<std::int64_t> expectedFileByteCount() const;
    std::int64_t completedFileTrackCount() const;
    std::optional<std::int64_t> expectedFileTrackCount() const;
    // The same figures as last stored by the playback thread, without waiting for it (for status
    // refreshes that run often).
    Progress progress() const;

    // ---- The file reader (used by the playback thread; public for tests) ----
    static ParseResult parse(ByteView data);
    static ParseResult parse(ByteView data, ParseLimits limits);
    static TrackParseResult parseTrack(ByteView track, std::int64_t& order);
    static TrackParseResult parseTrack(ByteView track, std::int64_t& order, ParseLimits limits);
    static std::optional<std::int64_t> expectedFileByteCount(ByteView data, std::int64_t headerLength,
                                                             std::int64_t trackCount);
    // Reads a variable-length quantity of 1 to 4 bytes at `position` and moves past it; nothing
    // when the bytes end inside it or it runs longer than 4 bytes.
    static std::optional<std::int64_t> readVariableLengthQuantity(ByteView data, std::size_t& position);
    static std::uint16_t readUInt16(ByteView data, std::size_t at);
    static std::uint32_t readUInt32(ByteView data, std::size_t at);
    static std::size_t channelDataByteCount(std::uint8_t status);
    static std::size_t systemDataByteCount(std::uint8_t status);
    // Seconds from the start of the file to `tick`, with the tempo changes sorted by tick.
    static double seconds(std::int64_t tick, const std::vector<TempoEvent>& tempoMap, std::int64_t division);

  private:
    using TimePoint = MIDIPlaybackClock::TimePoint;

    // The mutex and condition variable of the playback thread, shared with the clock's waker so
    // that a waker called after the playback is gone finds nothing to wake.
    struct Signal {
        std::mutex mutex;
        std::condition_variable wake;
        bool quit = false;
    };

    // An event on the time line, sorted by (at, tick, track, indexInTrack).
    struct Pending {
        TimePoint at;
        std::int64_t tick = 0;
        EventIndex track = 0;
        EventIndex indexInTrack = 0;
        Message bytes;
    };

    void run();
    // The end-of-stream check on the playback thread: whether the file is complete, and the reason
    // to report when it is not (nothing when the playback was stopped meanwhile).
    bool finishOnQueue(std::optional<std::string>& reason);
    void post(std::function<void()> work);
    template <typename Work> auto syncOnQueue(Work work) const -> std::invoke_result_t<Work>;
    bool isOnQueue() const { return std::this_thread::get_id() == workerId_; }
    void scheduleAvailableEvents();
    void stopOnQueue(bool shouldResetOutput);
    // Whether the file is complete and every event of it sent, the first time that holds.
    bool endsNow();
    TimePoint deadline(double eventSeconds) const;

    const SendMessage sendMessage_;
    const ResetOutput resetOutput_;
    const Report report_;
    const Ended ended_;
    const std::shared_ptr<MIDIPlaybackClock> clock_;
    const std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();

    // Guarded by signal_->mutex.
    mutable std::deque<std::function<void()>> tasks_;
    Progress progress_;

    // Raised by stop() and the destructor so that a parse in progress gives up at once; lowered
    // by the stop on the playback thread.
    std::atomic<bool> abandon_{false};

    // Touched on the playback thread only.
    Bytes data_;
    // Set when the file has more events than a playback keeps; nothing of it is played.
    bool exceedsEventBudget_ = false;
    std::int64_t scheduledEventCount_ = 0;
    std::vector<std::size_t> scheduledPerTrack_;
    bool isComplete_ = false;
    // The end-of-stream check found the file complete; the end has been announced (or the
    // playback was stopped, which announces nothing).
    bool streamComplete_ = false;
    bool endAnnounced_ = false;
    std::optional<std::int64_t> expectedByteCount_;
    std::int64_t completedTrackCount_ = 0;
    std::optional<std::int64_t> expectedTrackCount_;
    std::vector<Pending> pending_; // sorted; the ones before cursor_ have been sent
    std::size_t cursor_ = 0;
    std::optional<TimePoint> startTime_;

    std::thread worker_;
    std::thread::id workerId_;
};

template <typename Work>
auto StandardMIDIFileStreamPlayback::syncOnQueue(Work work) const -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    if (isOnQueue()) {
        return work();
    }
    std::packaged_task<Result()> task(std::move(work));
    auto result = task.get_future();
    {
        std::lock_guard lock(signal_->mutex);
        tasks_.emplace_back([&task] { task(); });
    }
    signal_->wake.notify_all();
    return result.get();
}
