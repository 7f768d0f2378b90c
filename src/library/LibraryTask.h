#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <vector>

#include "common/CancellationToken.h"

namespace library {

// A running piece of the model's work (an installation, a disk preparation): it can be cancelled, and
// others can wait until it has ended. Main thread only.
class LibraryTask {
  public:
    void cancel() { cancel_.cancel(); }
    common::CancellationToken token() const { return cancel_.token(); }
    bool finished() const { return finished_; }

    // Marks the task ended and lets every waiter go on, on a later turn of the event loop.
    void finish() {
        finished_ = true;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters_, {})) {
            QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
        }
    }

    // Awaits the end of the task; keep it in a named variable.
    struct End {
        std::shared_ptr<LibraryTask> task;
        bool await_ready() const { return !task || task->finished_; }
        void await_suspend(std::coroutine_handle<> waiter) { task->waiters_.push_back(waiter); }
        void await_resume() const {}
    };

  private:
    common::CancellationSource cancel_;
    bool finished_ = false;
    std::vector<std::coroutine_handle<>> waiters_;
};

} // namespace library
