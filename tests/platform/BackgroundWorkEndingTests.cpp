// The end of the program's background work: the named pools are drained within a deadline, work
// that waits on a child program stops it when the end begins, and what is still running at the
// deadline is named and not waited for.

#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <semaphore>

#include "platform/BackgroundWorkEnding.h"
#include "platform/OffThread.h"

namespace {

using platform::WorkPool;
using namespace std::chrono_literals;

// A child program that never ends on its own, waited for as the print commands and the PDF reader
// are: until it ends, or stopped when the program's end begins.
void waitOnAChildThatNeverEnds(std::binary_semaphore& started) {
    platform::describeWork(QStringLiteral("a child that never ends"));
    const common::CancellationToken ending = WorkPool::ending();
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("1000")});
    child.waitForStarted(-1);
    started.release();
    while (child.state() != QProcess::NotRunning) {
        child.waitForFinished(20);
        if (ending.isCancelled()) {
            child.kill();
            child.waitForFinished(-1);
        }
    }
}

// Work inside the program that pays no attention to the end (a PDF page render that never ends).
void holdUntil(std::binary_semaphore& started, std::binary_semaphore& release) {
    platform::describeWork(QStringLiteral("a render that never ends"));
    started.release();
    release.acquire();
}

struct Case {
    const char* name;
    bool watchesTheEnding;
    // What the end names as still running: nothing when it ended in time.
    QStringList left;
};

// The end with a child that never ends, and with in-process work that never ends: the first is
// stopped and the end completes; the second is named, the process is given up with the quit's
// status, and nothing else waits for it.
TEST(BackgroundWorkEnding, StopsChildrenAndGivesUpOnWorkThatNeverEnds) {
    const Case cases[] = {
        {"a child program", true, {}},
        {"work in the program", false, {QStringLiteral("child program: a render that never ends")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::binary_semaphore started{0};
        std::binary_semaphore release{0};
        auto work = platform::offThread(WorkPool::processes(), [&] {
            if (c.watchesTheEnding) {
                waitOnAChildThatNeverEnds(started);
            } else {
                holdUntil(started, release);
            }
        });
        ASSERT_TRUE(started.try_acquire_for(30s));
        std::optional<int> givenUpWith;
        testing::internal::CaptureStderr();
        bool ended = false;
        {
            // A deadline far enough that a stopped child ends well before it, short enough for a test.
            platform::BackgroundWorkEnding ending([&](int status) { givenUpWith = status; });
            ending.begin(3);
            ended = ending.finish();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ended, c.left.isEmpty());
        if (c.left.isEmpty()) {
            EXPECT_FALSE(givenUpWith);
            EXPECT_TRUE(work.isFinished());
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(givenUpWith, 3);
            EXPECT_EQ(WorkPool::processes().running(), c.left);
            EXPECT_NE(said.find("child program: a render that never ends"), std::string::npos) << said;
            release.release();
            work.waitForFinished();
        }
        // Once everything has ended, the next program's work is not told the end has come.
        EXPECT_TRUE(platform::drainWorkPools(std::chrono::steady_clock::now() + 30s).isEmpty());
        EXPECT_FALSE(WorkPool::ending().isCancelled());
    }
}

// An object's serial queue going away during the end waits for its job only within the end: a
// termination signal during the end (a hurry) gives up the wait at once, names the job, and ends
// the process with the quit's status.
TEST(BackgroundWorkEnding, AQueueGoingAwayDuringTheEndWaitsOnlyUntilTheEndIsHurried) {
    std::binary_semaphore started{0};
    std::binary_semaphore release{0};
    std::optional<int> givenUpWith;
    {
        auto queue = WorkPool::serial(QStringLiteral("journal flush"));
        // The give-up lets the job go and end, as ending the process would.
        platform::BackgroundWorkEnding ending([&, pool = queue.get()](int status) {
            givenUpWith = status;
            release.release();
            pool->threads().waitForDone();
        });
        (void)platform::offThread(*queue, [&] {
            started.release();
            release.acquire();
        });
        ASSERT_TRUE(started.try_acquire_for(30s));
        platform::quit::hurry(); // before the end: changes nothing
        ending.begin(4);
        platform::quit::hurry();
        testing::internal::CaptureStderr();
        queue.reset();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(givenUpWith, 4);
        EXPECT_NE(said.find("journal flush"), std::string::npos) << said;
    }
    EXPECT_FALSE(platform::quit::begun());
}

// Each named pool says what it is for; a job is known by its pool's purpose until it says more.
TEST(BackgroundWorkEnding, RunningJobsAreKnownByWhatTheyDo) {
    std::binary_semaphore started{0};
    std::binary_semaphore release{0};
    auto work = platform::offThread(WorkPool::companion(), [&] {
        started.release();
        release.acquire();
    });
    ASSERT_TRUE(started.try_acquire_for(30s));
    EXPECT_EQ(WorkPool::companion().running(), QStringList{QStringLiteral("companion call")});
    release.release();
    work.waitForFinished();
    const QStringList purposes{WorkPool::files().purpose(), WorkPool::editor().purpose(),
                               WorkPool::processes().purpose(), WorkPool::companion().purpose(),
                               WorkPool::compute().purpose()};
    EXPECT_EQ(purposes, (QStringList{"file work", "disk editor work", "child program", "companion call",
                                     "computation"}));
}

} // namespace
