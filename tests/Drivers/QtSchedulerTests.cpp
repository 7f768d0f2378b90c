#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <thread>

#include "EngineEnvironment.h"
#include "HostTestSupport.h"
#include "QtScheduler.h"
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
    std::thread([&] { scheduler.post([&] { ranOn = std::this_thread::get_id(); order.push_back(3); }); }).join();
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
    host.tsTransaction.insert(host.tsTransaction.begin(), {0x10, [&host](ByteView) {
                                  host.processor = [](ByteView) { return 0; };
                                  return 1;
                              }});
    host.send(Bytes{0x10});
    host.setupWatchdog();
    EXPECT_TRUE(host.guestTransactionActive);
    ASSERT_TRUE(runUntil([&] { return !host.guestTransactionActive; }));
    EXPECT_TRUE(host.isAtDiskChangeBoundary());
}
