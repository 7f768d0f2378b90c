#pragma once

#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/Outcome.h"

// Work off the main thread: one way to run a job on a worker and have its outcome back. A job runs
// on a named pool and ends in a `common::Outcome` (its value, or the exception it threw), so no
// failure is lost between threads. The main thread awaits it (`valueOf`, `outcomeOf`) or has it
// delivered to a context object that may be gone by then (`deliver`).
namespace platform {

// A set of worker threads. Destroying one waits for the jobs it has started.
class WorkPool {
  public:
    explicit WorkPool(int threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Backend calls of the disk editor: long work that must not hold up other users.
    static WorkPool& editor();
    // File reads and writes, decoding, digests and helper programs.
    static WorkPool& files();
    // A queue that runs its jobs one at a time, in the order given, on its own thread.
    static std::unique_ptr<WorkPool> serial() { return std::make_unique<WorkPool>(1); }

    QThreadPool& threads() { return threads_; }

  private:
    QThreadPool threads_;
};

namespace offthread_detail {
template <typename Job>
using Value =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Job&>>, common::Done, std::invoke_result_t<Job&>>;
} // namespace offthread_detail

// Runs job on pool. The future ends with the job's value, or with the exception it threw.
template <typename Job>
QFuture<common::Outcome<offthread_detail::Value<Job>>> offThread(WorkPool& pool, Job job) {
    using Value = offthread_detail::Value<Job>;
    auto promise = std::make_shared<QPromise<common::Outcome<Value>>>();
    QFuture<common::Outcome<Value>> future = promise->future();
    promise->start();
    // The pool takes copyable work only: the job travels in a shared holder and is destroyed on the
    // worker, right after it ran, so that what it holds goes there and then.
    auto held = std::make_shared<std::optional<Job>>(std::move(job));
    pool.threads().start([promise, held] {
        std::optional<common::Outcome<Value>> outcome;
        // The thread's entry: whatever the job throws is its outcome, reported to whoever awaits it.
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
                (**held)();
                outcome.emplace(common::Done{});
            } else {
                outcome.emplace((**held)());
            }
        } catch (...) {
            outcome.emplace(std::current_exception());
        }
        held->reset();
        promise->addResult(std::move(*outcome));
        promise->finish();
    });
    return future;
}

// Thrown when work ended without an outcome (its pool went away before it ran).
class WorkAbandoned : public std::exception {
  public:
    const char* what() const noexcept override { return "The work was abandoned."; }
};

// The outcome of work, once it is there. It is moved out of the future, so that the future does not
// keep what the value holds alive.
template <typename T, typename E>
QCoro::Task<common::Outcome<T, E>> outcomeOf(QFuture<common::Outcome<T, E>> future) {
    co_await QFuture<void>(future);
    if (future.resultCount() == 0) {
        if constexpr (std::is_same_v<E, std::exception_ptr>) {
            co_return common::Outcome<T, E>(std::make_exception_ptr(WorkAbandoned()));
        } else {
            throw WorkAbandoned();
        }
    }
    co_return future.takeResult();
}

// The value of work, once it is there; its failure rethrown.
template <typename T> QCoro::Task<T> valueOf(QFuture<common::Outcome<T>> future) {
    QCoro::Task<common::Outcome<T>> waiting = outcomeOf(std::move(future));
    common::Outcome<T> outcome = co_await waiting;
    co_return std::move(outcome).take();
}

} // namespace platform
