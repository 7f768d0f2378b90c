#pragma once

// Test doubles of the engine's ports: a clock moved by hand, a scheduler whose delayed work runs
// when the clock passes its time, and a console that keeps its lines.

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/Console.h"
#include "common/Scheduler.h"

class ManualClock : public common::Clock {
  public:
    ManualClock() : now_(TimePoint{} + std::chrono::hours(24 * 365 * 56)) {}
    TimePoint now() const override { return now_; }
    common::LocalDateTime localDateTime(TimePoint when) const override {
        if (fixedFields_) {
            return fields_;
        }
        return common::SystemClock().localDateTime(when);
    }
    void advance(std::chrono::milliseconds by) { now_ += by; }
    void set(TimePoint when) { now_ = when; }
    // Pins the calendar fields returned for any moment.
    void setLocalFields(common::LocalDateTime fields) {
        fields_ = fields;
        fixedFields_ = true;
    }

  private:
    TimePoint now_;
    common::LocalDateTime fields_;
    bool fixedFields_ = false;
};

class SteppedScheduler : public common::Scheduler {
  public:
    explicit SteppedScheduler(ManualClock& clock) : clock_(clock) {}

    // Callable from any thread, like the real scheduler; the work runs in runPosted() or advance().
    void post(Work work) override {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(work));
    }

    std::shared_ptr<common::ScheduledWork> postAfter(Duration delay, Work work) override {
        auto handle = std::make_shared<common::FlagScheduledWork>();
        timers_.push_back({clock_.now() + delay, sequence_++, handle, std::move(work)});
        return handle;
    }

    // Runs the posted work (and any work it posts) until none is left.
    void runPosted() {
        for (;;) {
            Work work;
            {
                std::lock_guard lock(postedMutex_);
                if (posted_.empty()) {
                    return;
                }
                work = std::move(posted_.front());
                posted_.erase(posted_.begin());
            }
            work();
        }
    }

    // Runs the first piece of posted work only; false when none was waiting.
    bool runOnePosted() {
        Work work;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) {
                return false;
            }
            work = std::move(posted_.front());
            posted_.erase(posted_.begin());
        }
        work();
        return true;
    }

    // Moves the clock forward, running each timer that comes due in time order.
    void advance(std::chrono::milliseconds by) {
        auto end = clock_.now() + by;
        runPosted();
        // Cancelled timers never run: dropping them first keeps long sessions (a watchdog armed
        // and cancelled per operation) from making every step slower.
        std::erase_if(timers_, [](const Timer& t) { return t.handle->isCancelled(); });
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == timers_.end() || next->due > end) {
                break;
            }
            Timer timer = std::move(*next);
            timers_.erase(next);
            if (timer.due > clock_.now()) {
                clock_.set(timer.due);
            }
            if (!timer.handle->isCancelled()) {
                timer.work();
            }
            runPosted();
        }
        clock_.set(end);
    }

    std::size_t pendingTimers() const {
        return std::count_if(timers_.begin(), timers_.end(),
                             [](const Timer& t) { return !t.handle->isCancelled(); });
    }

  private:
    struct Timer {
        common::Clock::TimePoint due;
        std::uint64_t sequence;
        std::shared_ptr<common::FlagScheduledWork> handle;
        Work work;
    };
    ManualClock& clock_;
    std::mutex postedMutex_;
    std::vector<Work> posted_;
    std::vector<Timer> timers_;
    std::uint64_t sequence_ = 0;
};

class CapturingConsole : public common::Console {
  public:
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// The three ports together, the way most engine tests want them.
struct FakeEnvironment {
    ManualClock clock;
    SteppedScheduler scheduler{clock};
    CapturingConsole console;
};
