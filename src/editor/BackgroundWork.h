#pragma once

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Work of the disk editor that runs off the main thread: backend calls, file reads and guarded
// writes. A job is built in an ordinary function and handed to `launch`; the coroutine that
// needs its result only awaits it (`awaited`), and resumes on its own thread. A job's failure
// travels back as the exception it threw.
namespace background {

template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

struct Nothing {};

// The editor's own worker threads, so long editor work never holds up other users of Qt's
// global pool.
QThreadPool& pool();

// The outcome travels in a shared holder that the awaiting side empties: a future keeps its
// result until its last watcher is deleted, and a result it kept would keep objects alive (a
// store and its private folder) after their last real holder let them go.
template <typename T> using Shared = std::shared_ptr<Outcome<T>>;

template <typename Job> auto launch(Job job) {
    using Result = std::invoke_result_t<Job&>;
    using Value = std::conditional_t<std::is_void_v<Result>, Nothing, Result>;
    return QtConcurrent::run(&pool(), [job = std::optional<Job>(std::move(job))]() mutable {
        auto outcome = std::make_shared<Outcome<Value>>();
        try {
            if constexpr (std::is_void_v<Result>) {
                (*job)();
                outcome->value = Nothing{};
            } else {
                outcome->value = (*job)();
            }
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        job.reset(); // what the job holds goes now, on this thread
        return outcome;
    });
}

template <typename T> QCoro::Task<T> awaited(QFuture<Shared<T>> future) {
    Shared<T> outcome = co_await future;
    std::exception_ptr failure = std::exchange(outcome->failure, nullptr);
    std::optional<T> value = std::exchange(outcome->value, std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*value);
}

inline QCoro::Task<> awaitedVoid(QFuture<Shared<Nothing>> future) {
    Shared<Nothing> outcome = co_await future;
    std::exception_ptr failure = std::exchange(outcome->failure, nullptr);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace background
