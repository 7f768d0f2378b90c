#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "Drivers/EngineEnvironment.h"
#include "Drivers/QtScheduler.h"
#include "HostTestSupport.h"
#include "QtTestApplication.h"

using namespace std::chrono_literals;

namespace {

// Runs the event loop until the condition holds (or a generous guard expires).
bool runUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    guard.start(10000);
    if (!condition()) {
        loop.exec();
    }
    return condition();
}

} // namespace

TEST(QtScheduler, PostedWorkRunsLaterInOrderOnTheMainThread) {
    qtTestApplication();
    QtScheduler scheduler;
    std::vector<int> order;
    scheduler.post([&] { order.push_back(1); });
    scheduler.post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::thread([&] {
        scheduler.post([&] {
            ranOn = std::this_thread::get_id();
            order.push_back(3);
        });
    }).join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ranOn, mainThread);
}

TEST(QtScheduler, DelayedWorkRunsInDueOrderAndCancelledWorkNever) {
    qtTestApplication();
    QtScheduler scheduler;
    std::vector<int> order;
    auto cancelled = scheduler.postAfter(5ms, [&] { order.push_back(9); });
    scheduler.postAfter(40ms, [&] { order.push_back(2); });
    scheduler.postAfter(10ms, [&] { order.push_back(1); });
    cancelled->cancel();
    cancelled->cancel();
    EXPECT_TRUE(cancelled->isCancelled());
    ASSERT_TRUE(runUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(QtScheduler, WorkOfADestroyedSchedulerNeverRuns) {
    qtTestApplication();
    bool ran = false;
    {
        QtScheduler scheduler;
        scheduler.post([&] { ran = true; });
        scheduler.postAfter(1ms, [&] { ran = true; });
    }
    QtScheduler later;
    bool done = false;
    later.postAfter(20ms, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_FALSE(ran);
}

TEST(EngineEnvironment, HostWatchdogRunsOnTheEventLoop) {
    qtTestApplication();
    EngineEnvironment environment;
    RecordingDelegate delegate;
    TessarineHost host(environment.hostEnvironment(), &delegate);
    // The first step of a mount by name: the transaction stays open, waiting for the name.
    host.send(Bytes{TessarineHost::OPNAMEOBJMOUNT, 0x05});
    host.setupWatchdog();
    EXPECT_TRUE(host.guestTransactionActive());
    ASSERT_TRUE(runUntil([&] { return !host.guestTransactionActive(); }));
    EXPECT_TRUE(host.isAtDiskChangeBoundary());
}

TEST(QtScheduler, ManyDelayedEntriesShareOneTimerAndCancellingTheEarliestKeepsTheRest) {
    qtTestApplication();
    QtScheduler scheduler;
    std::vector<int> order;
    std::vector<std::shared_ptr<common::ScheduledWork>> handles;
    for (int i = 0; i < 100; ++i) {
        handles.push_back(
            // Delays 40 ms apart: the posting loop itself can take milliseconds on a loaded machine, and
            // the order below holds only while it takes less than the gap between two delays.
            scheduler.postAfter(std::chrono::milliseconds(40 * (1 + i % 5)),
                                [&order, i] { order.push_back(i); }));
    }
    EXPECT_EQ(scheduler.pendingCount(), 100u);
    // Every entry due first is cancelled: the timer is re-armed for those that remain.
    for (int i = 0; i < 100; i += 5) {
        handles[static_cast<std::size_t>(i)]->cancel();
    }
    EXPECT_EQ(scheduler.pendingCount(), 80u);
    // Work may post further work while the due entries run.
    scheduler.postAfter(80ms, [&] { scheduler.postAfter(1ms, [&] { order.push_back(1000); }); });
    ASSERT_TRUE(runUntil([&] { return order.size() == 81; }));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Due order, and posting order among entries due at the same moment.
    std::vector<int> expected;
    for (int delay = 1; delay < 5; ++delay) {
        for (int i = delay; i < 100; i += 5) {
            expected.push_back(i);
        }
    }
    std::vector<int> ran(order.begin(), order.end());
    ran.erase(std::remove(ran.begin(), ran.end(), 1000), ran.end());
    EXPECT_EQ(ran, expected);
    // Cancelling after the work ran changes nothing.
    handles[1]->cancel();
    EXPECT_TRUE(handles[1]->isCancelled());
}
