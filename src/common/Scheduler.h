#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace common {

// Runs work on the engine's thread (the main thread). The engine owns no event loop of its own:
// the application gives it a Scheduler backed by Qt, tests give it a stepped fake.
class ScheduledWork {
  public:
    virtual ~ScheduledWork() = default;
    // Stops the work from running if it has not run yet. Safe to call more than once.
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};

class Scheduler {
  public:
    using Work = std::function<void()>;
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler() = default;
    // Runs the work soon on the engine's thread, after the current call stack has returned.
    // Callable from any thread.
    virtual void post(Work work) = 0;
    // Runs the work once after the delay; the returned handle cancels it.
    virtual std::shared_ptr<ScheduledWork> postAfter(Duration delay, Work work) = 0;
};

// A handle whose cancellation is a shared flag: the scheduler checks it before running the work.
class FlagScheduledWork : public ScheduledWork {
  public:
    void cancel() override { cancelled_ = true; }
    bool isCancelled() const override { return cancelled_; }

  private:
    bool cancelled_ = false;
};

} // namespace common
