/*
 * Checks how jobs run on worker pools hand their results back. A future either goes through
 * valueOf or outcomeOf, run here to its end by runToEnd, or through deliver, which calls a
 * function tied to a context object. An outcome holds the job's value or the exception it threw,
 * so the tests look at both sides. Completion is the job's end of a future, and two tests hold it
 * directly to choose when it goes away. The Deliver tests have to turn the main thread's event
 * loop themselves, because the delivered call waits for it.
 */
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QSemaphore>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QtTestApplication.h"
#include "RunToEnd.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

namespace {

using platform::WorkPool;

TEST(OffThread, GivesBackTheValueOfTheJobRunOnAWorker) {
    QThread* const mainThread = QThread::currentThread();
    // The job answers 42 only when its thread is not the one running the test, so a single number
    // shows both that the value came back and that a worker produced it.
    auto done = runToEnd(platform::valueOf(platform::offThread(
        WorkPool::files(), [mainThread] { return QThread::currentThread() != mainThread ? 42 : -1; })));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(*done.value, 42);
}

TEST(OffThread, AJobsFailureIsItsOutcomeAndIsRethrownToItsAwaiter) {
    auto future =
        platform::offThread(WorkPool::editor(), []() -> int { throw std::runtime_error("disk gone"); });
    // valueOf gives the bare value, so a failure has no place in its result and is thrown instead.
    // runToEnd keeps that exception, which leaves done.value empty.
    auto done = runToEnd(platform::valueOf(future));
    ASSERT_FALSE(done.value);
    auto failure = done.errorAs<std::runtime_error>();
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "disk gone");
}

TEST(OffThread, AJobWithoutAValueEndsDone) {
    int ran = 0;
    // outcomeOf wraps the result instead of throwing: the outer value says the wait ended, the
    // inner ok() says the job succeeded. A failed job would still have an outer value.
    auto outcome = runToEnd(platform::outcomeOf(platform::offThread(WorkPool::files(), [&ran] { ++ran; })));
    ASSERT_TRUE(outcome.value);
    EXPECT_TRUE(outcome.value->ok());
    EXPECT_EQ(ran, 1);
}

TEST(OffThread, ASerialPoolRunsItsJobsOneAtATimeInOrder) {
    std::vector<int> order;
    std::vector<QFuture<common::Outcome<common::Done>>> futures;
    {
        // The queue lives in its own block so that the plain vector is read below without a lock,
        // after the last job has let go of it.
        auto queue = WorkPool::serial();
        for (int index = 0; index < 20; ++index) {
            futures.push_back(platform::offThread(*queue, [&order, index] {
                // Yielding between the read and the push invites an overlapping job to push in
                // between. Job 3 reads 3 and expects 4 after its push; with another job inside, it
                // would see 5 and throw.
                const std::size_t before = order.size();
                QThread::yieldCurrentThread();
                order.push_back(index);
                if (order.size() != before + 1) {
                    throw std::logic_error("two jobs ran at once");
                }
            }));
        }
    } // the queue waits for its jobs
    ASSERT_EQ(order.size(), 20u);
    for (int index = 0; index < 20; ++index) {
        EXPECT_EQ(order[index], index);
        // A throw inside the job does not escape here: it is held in the outcome, so ok() is what
        // reports an overlap.
        EXPECT_TRUE(futures[index].result().ok());
    }
}

TEST(OffThread, WhatTheJobAndItsValueHoldIsNotKeptByTheFuture) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    // The move leaves the test with only the weak pointer, so the int lives on through the job,
    // the returned copy and whatever the future keeps. The future stays in scope to the end on
    // purpose: once done.value is reset, it is the one holder left to suspect.
    auto future = platform::offThread(WorkPool::files(), [held = std::move(held)] { return held; });
    auto done = runToEnd(platform::valueOf(future));
    ASSERT_TRUE(done.value);
    EXPECT_EQ(**done.value, 7);
    done.value.reset();
    EXPECT_TRUE(watch.expired()) << "the finished future still holds the job's value";
}

// A reader that takes the outcome out of the future resets the future's state; the job's side going
// away after that must not end the future again, or whoever watches it (an awaiting coroutine) is
// told twice.
TEST(OffThread, AFutureEndsOnceAlsoWhenItsOutcomeWasTakenBeforeTheJobLetGo) {
    // No pool is involved: owning the job's side directly lets the test take the outcome first and
    // destroy that side second, an order a real worker would reach only by chance.
    auto completion = std::make_unique<platform::offthread_detail::Completion<common::Outcome<int>>>();
    QFuture<common::Outcome<int>> future = completion->future();
    QFutureWatcher<common::Outcome<int>> watcher;
    int ends = 0;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&ends] { ++ends; });
    watcher.setFuture(future);
    completion->end(common::Outcome<int>(5));
    EXPECT_EQ(future.takeResult().value(), 5);
    completion.reset();
    // The watcher reports through posted events, so nothing is counted until they are processed.
    // The second pass gives a repeated end a chance to show up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(future.isCanceled());
}

TEST(OffThread, AJobDroppedUnrunEndsItsFutureWithoutAnOutcome) {
    auto completion = std::make_unique<platform::offthread_detail::Completion<common::Outcome<int>>>();
    QFuture<common::Outcome<int>> future = completion->future();
    // Destroyed without a call to end(), as for a job that never ran. The future finishes but
    // holds no result, and outcomeOf turns that gap into a WorkAbandoned failure.
    completion.reset();
    EXPECT_TRUE(future.isFinished());
    auto outcome = runToEnd(platform::outcomeOf(future));
    ASSERT_TRUE(outcome.value);
    ASSERT_FALSE(outcome.value->ok());
    EXPECT_THROW(std::rethrow_exception(outcome.value->error()), platform::WorkAbandoned);
}

// What is let go of off the thread is freed on a worker of the pool, never on the caller's thread,
// and never copied on the way.
TEST(OffThread, AValueLetGoOfOffTheThreadIsFreedOnAWorker) {
    struct Freed {
        // The semaphore also orders the accesses: the worker writes thread before releasing, and
        // the test reads it after acquiring.
        QSemaphore done;
        QThread* thread = nullptr;
    };
    struct Watched {
        explicit Watched(Freed* freed) : freed(freed) {}
        // Moving hands over the pointer, so the emptied objects destroyed on the caller's thread
        // stay silent and only the final holder reports. The deleted copy constructor makes
        // copying on the way a compile error.
        Watched(Watched&& other) noexcept : freed(std::exchange(other.freed, nullptr)) {}
        Watched(const Watched&) = delete;
        ~Watched() {
            if (freed) {
                freed->thread = QThread::currentThread();
                freed->done.release();
            }
        }
        Freed* freed;
    };
    Freed freed;
    platform::releaseOffThread(WorkPool::compute(), Watched(&freed));
    // The wait is limited to ten seconds, so a value that is not freed fails the test instead of
    // hanging it.
    ASSERT_TRUE(freed.done.tryAcquire(1, 10000));
    EXPECT_NE(freed.thread, nullptr);
    EXPECT_NE(freed.thread, QThread::currentThread());
}

} // namespace

namespace {

void settle() {
    // Handles the events already waiting, for at most about 10 ms, and then returns so that the
    // caller can check its condition again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(Deliver, OutcomesComeBackOnTheContextThreadAndAreDroppedWhenItIsGone) {
    QObject context;
    QThread* resultThread = nullptr;
    std::string result;
    QFuture<void> done = platform::deliver(
        &context, platform::offThread(WorkPool::files(), [] { return std::string("answer"); }),
        [&](common::Outcome<std::string> value) {
            result = value.ok() ? value.value() : "failed";
            resultThread = QThread::currentThread();
        });
    while (!done.isFinished()) {
        settle();
    }
    EXPECT_EQ(result, "answer");
    EXPECT_EQ(resultThread, context.thread());

    auto gone = std::make_unique<QObject>();
    bool ran = false;
    // The work ends only after its window is gone; done goes with the window.
    QSemaphore windowGone;
    // The job blocks until the context has been destroyed, so the delivery cannot slip through
    // earlier.
    auto work = platform::offThread(WorkPool::files(), [&windowGone] { windowGone.acquire(); });
    QFuture<void> dropped =
        platform::deliver(gone.get(), work, [&](common::Outcome<common::Done>) { ran = true; });
    gone.reset();
    // The future ends with its context while the job is still blocked, so a caller waiting on it
    // is not left hanging.
    EXPECT_TRUE(dropped.isFinished());
    windowGone.release();
    work.waitForFinished();
    // One more turn of the loop, in case a delivery was posted after all; without it, ran would
    // prove little.
    settle();
    EXPECT_FALSE(ran);
}

TEST(Deliver, AFailedJobIsDeliveredAsItsFailure) {
    QObject context;
    std::optional<common::Outcome<int>> delivered;
    QFuture<void> done = platform::deliver(
        &context,
        platform::offThread(WorkPool::files(), []() -> int { throw std::runtime_error("no printers"); }),
        [&](common::Outcome<int> outcome) { delivered.emplace(std::move(outcome)); });
    while (!done.isFinished()) {
        settle();
    }
    ASSERT_TRUE(delivered);
    ASSERT_FALSE(delivered->ok());
    EXPECT_EQ(userMessage(delivered->error()), QStringLiteral("no printers"));
}

// A delivered value may be a whole disk image: it reaches done moved out of the work, never copied
// on the main thread.
TEST(Deliver, TheValueIsMovedToDoneNeverCopied) {
    struct CountsCopies {
        // Copies and moves share one counter, so a copy made anywhere along the way is still
        // counted after the object that made it is gone.
        std::shared_ptr<int> copies = std::make_shared<int>(0);
        CountsCopies() = default;
        CountsCopies(const CountsCopies& other) : copies(other.copies) { ++*copies; }
        CountsCopies(CountsCopies&&) noexcept = default;
        CountsCopies& operator=(const CountsCopies& other) {
            copies = other.copies;
            ++*copies;
            return *this;
        }
        CountsCopies& operator=(CountsCopies&&) noexcept = default;
    };
    QObject context;
    std::shared_ptr<int> copies;
    QFuture<void> done =
        platform::deliver(&context, platform::offThread(WorkPool::files(), [] { return CountsCopies(); }),
                          [&](common::Outcome<CountsCopies> value) {
                              ASSERT_TRUE(value.ok());
                              // Copies only the pointer to the counter, not the struct, so looking
                              // at the count does not raise it.
                              copies = value.value().copies;
                          });
    while (!done.isFinished()) {
        settle();
    }
    // A null pointer here would mean that done did not run or was handed an emptied value.
    ASSERT_TRUE(copies);
    EXPECT_EQ(*copies, 0);
}

// Callers set up what done needs after the call returns: done never runs inside the call, even when
// the work is over first, and it runs on the main thread also when the call came from another thread.
// Work that ends before the call returns is a matter of timing: many quick rounds make it happen.
TEST(Deliver, DoneRunsOnALaterTurnOfTheMainThreadEvenWhenTheWorkIsAlreadyOver) {
    QObject context;
    for (int round = 0; round < 5000; ++round) {
        QSemaphore workOver;
        bool inCall = true;
        bool ranInCall = false;
        std::string result;
        QThread* doneThread = nullptr;
        QFuture<void> done = platform::deliver(&context,
                                               platform::offThread(WorkPool::files(),
                                                                   [&workOver] {
                                                                       workOver.release();
                                                                       return std::string("seven");
                                                                   }),
                                               [&](common::Outcome<std::string> value) {
                                                   // Reads the flag at the moment done runs: still true
                                                   // means the call to deliver had not returned yet.
                                                   ranInCall = inCall;
                                                   result = value.ok() ? value.value() : "failed";
                                                   doneThread = QThread::currentThread();
                                               });
        inCall = false;
        // The job has run by now, but this thread has handled no events since the call, so the
        // result must still be empty.
        workOver.acquire();
        EXPECT_FALSE(ranInCall) << "round " << round;
        EXPECT_EQ(result, "") << "round " << round;
        while (!done.isFinished()) {
            settle();
        }
        EXPECT_EQ(result, "seven");
        EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
    }

    QThread* doneThread = nullptr;
    QFuture<common::Outcome<QFuture<void>>> fromWorker =
        platform::offThread(WorkPool::files(), [&context, &doneThread] {
            return platform::deliver(
                &context, platform::offThread(WorkPool::files(), [] {}),
                [&doneThread](common::Outcome<common::Done>) { doneThread = QThread::currentThread(); });
        });
    // Blocks the main thread without turning its loop, so the worker's call to deliver has to
    // return without help from here. Only the loop below lets done run.
    QFuture<void> fromPool = fromWorker.result().value();
    while (!fromPool.isFinished()) {
        settle();
    }
    EXPECT_EQ(doneThread, QCoreApplication::instance()->thread());
}

} // namespace
