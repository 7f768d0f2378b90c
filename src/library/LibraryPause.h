#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

#include "common/CancellationToken.h"
#include "common/Scheduler.h"

namespace library {

// An awaitable pause on the scheduler's clock (a monotonic timer in the application, a stepped one in
// tests). Cancelling the token ends the pause at once: the awaiting coroutine then gets
// common::OperationCancelled. Keep it in a named variable and await it once.
class LibraryPause {
  public:
    LibraryPause(common::Scheduler& scheduler, std::chrono::milliseconds delay,
                 common::CancellationToken cancel);

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume();

  private:
    struct State {
        common::Scheduler* scheduler = nullptr;
        std::coroutine_handle<> waiter;
        bool finished = false;
        bool cancelled = false;
        std::shared_ptr<common::ScheduledWork> timer;
        std::optional<common::CancellationToken::Registration> registration;
    };
    std::chrono::milliseconds delay_;
    common::CancellationToken cancel_;
    std::shared_ptr<State> state_;
};

} // namespace library
