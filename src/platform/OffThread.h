#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureInterface>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <QStringList>

#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/CancellationToken.h"
#include "common/Outcome.h"

// Work off the main thread: one way to run a job on a worker and have its outcome back. A job runs
// on a named pool and ends in a `common::Outcome` (its value, or the exception it threw), so no
// failure is lost between threads. A coroutine on the main thread awaits it (`valueOf`, `outcomeOf`);
// a view has it delivered to itself (`deliver`), and not at all once it is gone.
namespace platform {

// A set of worker threads with one purpose. Destroying one waits for the jobs it has started. The
// named pools below live for the whole program; the application drains them at quit within a
// deadline (drainWorkPools), and a program without one has them drained when its application
// object is destroyed. A serial queue belongs to the object it serves and is drained with it.
class WorkPool {
  public:
    // `purpose`: what the pool's jobs do, in the words the log uses for a job it gave up on.
    explicit WorkPool(int threads, QString purpose = QStringLiteral("background work"));
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Short file I/O: reads and writes of files, digests of files, listings of devices.
    static WorkPool& files();
    // Backend calls of the disk editor: long work that must not hold up other users.
    static WorkPool& editor();
    // Waits on child programs: the print commands and the PDF reader program.
    static WorkPool& processes();
    // The companion link's blocking socket calls, each bounded by its own deadline.
    static WorkPool& companion();
    // CPU work: decoding, filtering and sorting rows, finding text.
    static WorkPool& compute();
    // A queue that runs its jobs one at a time, in the order given, on its own thread.
    static std::unique_ptr<WorkPool> serial(QString purpose = QStringLiteral("background work")) {
        return std::make_unique<WorkPool>(1, std::move(purpose));
    }

    QThreadPool& threads() { return threads_; }
    const QString& purpose() const { return purpose_; }
    // The jobs running now, each as it described itself (describeWork), else as the pool's purpose.
    QStringList running() const;

    // Cancelled when the application begins its end and drains the named pools: work that waits on
    // a child program stops the child then, since nobody waits for its result any more.
    static common::CancellationToken ending();

    // A job's stay on a thread of the pool, from its start to its end (see offThread).
    class Running {
      public:
        explicit Running(WorkPool& pool);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

      private:
        friend void describeWork(const QString& what);
        void describe(const QString& what);
        WorkPool& pool_;
        Running* outer_;
    };

  private:
    QThreadPool threads_;
    const QString purpose_;
    mutable std::mutex mutex_;
    std::map<const Running*, QString> running_;
};

// Says what the job running on the calling thread does ("the PDF reader program on manual.pdf"),
// for the log of a quit that gives up waiting for it. Does nothing outside a pool's job.
void describeWork(const QString& what);

// Drains the named pools for the end of the program: cancels WorkPool::ending() at once, waits for
// every job until `deadline`, then drops the jobs that have not started. Answers the jobs still
// running then, each as "<its pool's purpose>: <what it does>"; empty when all have ended (the
// ending is then armed again, for a program that makes another application).
QStringList drainWorkPools(std::chrono::steady_clock::time_point deadline);

// Thrown when work ended without an outcome (its pool went away before it ran).
class WorkAbandoned : public std::exception {
  public:
    const char* what() const noexcept override { return "The work was abandoned."; }
};

namespace offthread_detail {
template <typename Job>
using Value =
    std::conditional_t<std::is_void_v<std::invoke_result_t<Job&>>, common::Done, std::invoke_result_t<Job&>>;

// The job's side of its future, which it ends exactly once: with the job's outcome, or, when the job
// is dropped unrun (its pool cleared), canceled and without one. It keeps for itself whether it has
// ended. A QPromise asks the future instead, and a reader that takes the outcome out resets the
// future's state: a promise going away after that would end the future a second time, and everything
// watching it (an awaiting coroutine among them) would be told twice.
template <typename Result> class Completion {
  public:
    Completion() { interface_.reportStarted(); }
    ~Completion() {
        if (!ended_) {
            interface_.reportCanceled();
            interface_.reportFinished();
        }
    }
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    QFuture<Result> future() { return interface_.future(); }

    void end(Result outcome) {
        interface_.reportAndMoveResult(std::move(outcome));
        end();
    }
    void fail(std::exception_ptr failure) {
        interface_.reportException(failure);
        end();
    }

  private:
    void end() {
        ended_ = true;
        interface_.reportFinished();
    }

    QFutureInterface<Result> interface_;
    bool ended_ = false;
};

// What finished work ended with: its outcome, or WorkAbandoned when it ended without one. The
// outcome is moved out of the future, never copied: it may hold a whole disk image, and a copy of
// that on the main thread would hold up the guest's service for as long as the copy takes.
template <typename T> common::Outcome<T> endOf(QFuture<common::Outcome<T>> work) {
    if (work.resultCount() == 0) {
        return common::Outcome<T>(std::make_exception_ptr(WorkAbandoned()));
    }
    return work.takeResult();
}

// Runs f on the main thread: at once when called there, otherwise on a later turn of its event loop.
template <typename F> void onMainThread(F f) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (QThread::currentThread() == application->thread()) {
        f();
    } else {
        QMetaObject::invokeMethod(application, std::move(f), Qt::QueuedConnection);
    }
}
} // namespace offthread_detail

// Runs job on pool. The future ends with the job's value or its failure: with E left as it is, any
// exception the job throws; with a typed error E, the E it throws (anything else it throws is stored
// in the future and rethrown to whoever reads the result).
template <typename E = std::exception_ptr, typename Job>
QFuture<common::Outcome<offthread_detail::Value<Job>, E>> offThread(WorkPool& pool, Job job) {
    using Value = offthread_detail::Value<Job>;
    using Result = common::Outcome<Value, E>;
    auto completion = std::make_shared<offthread_detail::Completion<Result>>();
    QFuture<Result> future = completion->future();
    // The pool takes copyable work only: the job travels in a shared holder and is destroyed on the
    // worker, right after it ran, so that what it holds goes there and then.
    auto held = std::make_shared<std::optional<Job>>(std::move(job));
    pool.threads().start([&pool, completion, held] {
        const WorkPool::Running running(pool);
        const auto run = [&held]() -> Value {
            if constexpr (std::is_void_v<std::invoke_result_t<Job&>>) {
                (**held)();
                return common::Done{};
            } else {
                return (**held)();
            }
        };
        std::optional<Result> outcome;
        std::exception_ptr escaped;
        // The thread's entry: whatever the job throws is reported to whoever awaits it.
        try {
            if constexpr (std::is_same_v<E, std::exception_ptr>) {
                try {
                    outcome.emplace(run());
                } catch (...) { // the thread's entry: any failure is the job's outcome
                    outcome.emplace(std::current_exception());
                }
            } else {
                try {
                    outcome.emplace(run());
                } catch (const E& error) {
                    outcome.emplace(error);
                }
            }
        } catch (...) { // the thread's entry: a failure of another type is stored in the future
            escaped = std::current_exception();
        }
        held->reset();
        if (outcome) {
            completion->end(std::move(*outcome));
        } else {
            completion->fail(escaped);
        }
    });
    return future;
}

// Lets go of value on a worker of pool, so that what it holds (a disk image, a decoded document of
// hundreds of MiB) is freed there and not on the calling thread, which may be serving the guest.
// Callable from any thread. Should the job be dropped unrun (its pool cleared at the program's end),
// the value is freed wherever the job goes; when no job can be made, it is freed here.
template <typename T> void releaseOffThread(WorkPool& pool, T value) noexcept {
    try {
        (void)offThread(pool, [held = std::move(value)] { (void)held; });
    } catch (const std::bad_alloc&) {
        // value (or what is left of it) goes with this frame
    }
}

// Hands the outcome of work to done(outcome) on the main thread, on a later turn of its event loop
// (never inside this call, even when the work is already over). done is dropped when context (a
// main-thread object: a window, a view) is destroyed before it would run, so a closed window never
// receives it. The returned future finishes once done has run or been dropped.
template <typename T, typename Done>
QFuture<void> deliver(QObject* context, QFuture<common::Outcome<T>> work, Done done) {
    auto finished = std::make_shared<QPromise<void>>();
    QFuture<void> future = finished->future();
    finished->start();
    // The work is watched from the main thread by a watcher that belongs to the context: destroying
    // the context destroys the watcher and done with it, and the promise, going with them, finishes
    // the returned future. Nothing is attached with QFuture::then: Qt 6.4 may run such a continuation
    // twice when the work ends on its worker while the continuation is being attached.
    QPointer<QObject> guard(context);
    offthread_detail::onMainThread(
        [guard, finished = std::move(finished), work = std::move(work), done = std::move(done)]() mutable {
            if (guard.isNull()) {
                finished->finish(); // the context is already gone: nothing to hand back
                return;
            }
            auto* watcher = new QFutureWatcher<common::Outcome<T>>(guard.data());
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                             [watcher, finished = std::move(finished), done = std::move(done)]() mutable {
                                 // done may destroy the context: the watcher leaves it first.
                                 watcher->setParent(nullptr);
                                 watcher->deleteLater();
                                 done(offthread_detail::endOf(watcher->future()));
                                 finished->finish();
                             });
            watcher->setFuture(work);
        });
    return future;
}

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
