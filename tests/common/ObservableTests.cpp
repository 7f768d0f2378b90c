#include <gtest/gtest.h>

#include "FakeEnvironment.h"
#include "common/Observable.h"

TEST(Observable, NotifiesOnlyOnRealChangeAndStopsWhenSubscriptionDropped) {
    common::Observable observable;
    std::vector<std::string> seen;
    auto subscription = observable.subscribe([&](std::string_view p) { seen.emplace_back(p); });
    int value = 1;
    EXPECT_FALSE(observable.update(value, 1, "value"));
    EXPECT_TRUE(observable.update(value, 2, "value"));
    EXPECT_EQ(seen, std::vector<std::string>{"value"});
    subscription.reset();
    observable.update(value, 3, "value");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(observable.listenerCount(), 0u);
}

TEST(SteppedScheduler, RunsTimersInOrderAndSkipsCancelled) {
    FakeEnvironment env;
    std::vector<int> order;
    env.scheduler.postAfter(std::chrono::milliseconds(500), [&] { order.push_back(2); });
    env.scheduler.postAfter(std::chrono::milliseconds(180), [&] { order.push_back(1); });
    auto cancelled = env.scheduler.postAfter(std::chrono::milliseconds(100), [&] { order.push_back(9); });
    cancelled->cancel();
    env.scheduler.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(order, std::vector<int>{1});
    env.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
