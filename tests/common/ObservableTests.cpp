#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

TEST(Observable, ListenersMayChangeTheSubscriptionsWhileBeingCalled) {
    // Each case: what the first listener does during the first notification, and what each of
    // three listeners has heard after two notifications.
    struct Case {
        const char* name;
        std::function<void(common::Observable&, std::vector<common::Observable::Subscription>&,
                           std::vector<std::string>&)>
            duringFirst;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"nothing", [](auto&, auto&, auto&) {}, {"A1", "B1", "C1", "A2", "B2", "C2"}},
        {"ends its own", [](auto&, auto& subs, auto&) { subs[0].reset(); }, {"A1", "B1", "C1", "B2", "C2"}},
        {"ends a later one", [](auto&, auto& subs, auto&) { subs[1].reset(); }, {"A1", "C1", "A2", "C2"}},
        {"adds one: heard from the next notification on",
         [](auto& observable, auto& subs, auto& heard) {
             subs.push_back(observable.subscribe(
                 [&heard](std::string_view p) { heard.push_back("D" + std::string(p)); }));
         },
         {"A1", "B1", "C1", "A2", "B2", "C2", "D2"}},
        {"notifies again: the inner notification runs whole first",
         [](auto& observable, auto&, auto&) { observable.notifyChanged("x"); },
         {"Ax", "Bx", "Cx", "A1", "B1", "C1", "A2", "B2", "C2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::Observable observable;
        std::vector<std::string> heard;
        std::vector<common::Observable::Subscription> subs;
        subs.reserve(8);
        bool first = true;
        subs.push_back(observable.subscribe([&](std::string_view p) {
            if (first) {
                first = false;
                c.duringFirst(observable, subs, heard);
            }
            heard.push_back("A" + std::string(p));
        }));
        for (const char* name : {"B", "C"}) {
            subs.push_back(observable.subscribe(
                [&heard, name](std::string_view p) { heard.push_back(name + std::string(p)); }));
        }
        observable.notifyChanged("1");
        observable.notifyChanged("2");
        EXPECT_EQ(heard, c.heard);
    }
}

TEST(Observable, ADestroyedOrReplacedSubscriptionIsNeverCalledAgain) {
    common::Observable observable;
    int calls = 0;
    {
        auto dropped = observable.subscribe([&](std::string_view) { ++calls; });
    }
    auto replaced = observable.subscribe([&](std::string_view) { calls += 100; });
    replaced = observable.subscribe([&](std::string_view) { ++calls; });
    observable.notifyChanged("p");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(observable.listenerCount(), 1u);
    // A subscription that outlives its observable is harmless.
    auto owner = std::make_unique<common::Observable>();
    auto outliving = owner->subscribe([](std::string_view) {});
    owner.reset();
    outliving.reset();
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
