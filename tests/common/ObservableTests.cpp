/*
 * Checks how changes reach listeners: Observable passes a value to its subscribers, and Published
 * ties a field to an Observable so that changing it announces the field's identifier. A
 * subscription object controls how long its listener is called, and the tests drop, replace and
 * add such objects, even in the middle of a notification. Recorded calls are compared in order, so
 * both missing and extra notifications fail. The last test drives the fake scheduler's clock by
 * hand to check timer order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeEnvironment.h"
#include "common/Observable.h"
#include "common/Published.h"

// Here update compares the variable with the new value, stores it and reports whether it differed:
// 1 to 1 is false and silent, 1 to 2 is true and sends 'v'. The third change comes after the
// subscription ended, so one entry remains.
TEST(Observable, NotifiesOnlyOnRealChangeAndStopsWhenSubscriptionDropped) {
    common::Observable<char> observable;
    std::vector<std::string> seen;
    // Builds a string of one character, p.
    auto subscription = observable.subscribe([&](char p) { seen.emplace_back(1, p); });
    int value = 1;
    EXPECT_FALSE(observable.update(value, 1, 'v'));
    EXPECT_TRUE(observable.update(value, 2, 'v'));
    EXPECT_EQ(seen, std::vector<std::string>{"v"});
    subscription.reset();
    observable.update(value, 3, 'v');
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(observable.listenerCount(), 0u);
}

TEST(Observable, ListenersMayChangeTheSubscriptionsWhileBeingCalled) {
    // Each case: what the first listener does during the first notification, and what each of
    // three listeners has heard after two notifications.
    struct Case {
        const char* name;
        // The action gets the observable, the subscriptions in the order A, B, C, and the record,
        // so that it can interfere with any of them.
        std::function<void(common::Observable<char>&, std::vector<common::Observable<char>::Subscription>&,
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
             // D joins while '1' is being delivered and must miss it, so its first entry is D2.
             subs.push_back(
                 observable.subscribe([&heard](char p) { heard.push_back(std::string("D") + p); }));
         },
         {"A1", "B1", "C1", "A2", "B2", "C2", "D2"}},
        {"notifies again: the inner notification runs whole first",
         [](auto& observable, auto&, auto&) { observable.notifyChanged('x'); },
         {"Ax", "Bx", "Cx", "A1", "B1", "C1", "A2", "B2", "C2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        common::Observable<char> observable;
        std::vector<std::string> heard;
        std::vector<common::Observable<char>::Subscription> subs;
        // The first listener may append to this vector while running. Room for 8 covers the three
        // subscriptions and the added one, so the elements do not move.
        subs.reserve(8);
        bool first = true;
        subs.push_back(observable.subscribe([&](char p) {
            if (first) {
                // Cleared before the action runs, because the action may notify again and re-enter
                // this listener; otherwise it would recurse without end.
                first = false;
                c.duringFirst(observable, subs, heard);
            }
            // Recorded after the action, which is why a nested notification puts Ax, Bx and Cx
            // ahead of A1. A listener that ended its own subscription still finishes this call,
            // giving A1 but no A2.
            heard.push_back(std::string("A") + p);
        }));
        for (const char* name : {"B", "C"}) {
            // The name is captured by value because the loop variable changes between the two
            // listeners.
            subs.push_back(
                observable.subscribe([&heard, name](char p) { heard.push_back(name + std::string(1, p)); }));
        }
        observable.notifyChanged('1');
        observable.notifyChanged('2');
        EXPECT_EQ(heard, c.heard);
    }
}

TEST(Observable, ADestroyedOrReplacedSubscriptionIsNeverCalledAgain) {
    common::Observable<char> observable;
    int calls = 0;
    {
        auto dropped = observable.subscribe([&](char) { ++calls; });
    }
    // Adding 100 makes a stray call recognisable: the total would be 101 if the replaced listener
    // still ran, and 2 if the dropped one did.
    auto replaced = observable.subscribe([&](char) { calls += 100; });
    // Assigning over a subscription ends the one it held.
    replaced = observable.subscribe([&](char) { ++calls; });
    observable.notifyChanged('p');
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(observable.listenerCount(), 1u);
    // A subscription that outlives its observable is harmless.
    auto owner = std::make_unique<common::Observable<char>>();
    auto outliving = owner->subscribe([](char) {});
    owner.reset();
    outliving.reset();
}

namespace {

// A model with two published fields, changed only through its own operations.
class Gauge {
  public:
    enum class Field { level, label };
    // Declared before the fields because their initialisers use it, and members are constructed in
    // declaration order.
    common::Observable<Field> observable;
    common::Published<int, Gauge, Field> level{observable, Field::level, 0};
    common::Published<std::string, Gauge, Field> label{observable, Field::label};

    // Silent when the value is unchanged, whereas assign below announces even an equal value.
    void setLevel(int value) { level.set(value); }
    void announceLevel(int value) { level.assign(value); }
    void setLabel(std::string value) { label.set(std::move(value)); }
    void appendToLabel(const std::string& text) {
        // Edits the string in place, with one announcement for the whole edit.
        label.mutate([&](std::string& l) { l += text; });
    }
};

} // namespace

TEST(Published, ListenersLearnWhichFieldChangedAndOnlyOnARealChange) {
    using Field = Gauge::Field;
    struct Step {
        const char* name;
        std::function<void(Gauge&)> change;
        std::vector<Field> heard;
    };
    // The steps share one gauge and build on each other: "the same level" is only the same because
    // the step before it set 3.
    const std::vector<Step> steps = {
        {"a new level", [](Gauge& g) { g.setLevel(3); }, {Field::level}},
        {"the same level", [](Gauge& g) { g.setLevel(3); }, {}},
        {"a new label", [](Gauge& g) { g.setLabel("tank"); }, {Field::label}},
        {"the same label", [](Gauge& g) { g.setLabel("tank"); }, {}},
        {"assign always announces", [](Gauge& g) { g.announceLevel(3); }, {Field::level}},
        {"mutate announces once", [](Gauge& g) { g.appendToLabel(" 2"); }, {Field::label}},
    };
    Gauge gauge;
    std::vector<Field> heard;
    auto subscription = gauge.observable.subscribe([&](Field field) { heard.push_back(field); });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Emptied before the change, so each step is judged by its own announcements.
        heard.clear();
        step.change(gauge);
        EXPECT_EQ(heard, step.heard);
    }
    EXPECT_EQ(gauge.level(), 3);
    EXPECT_EQ(gauge.label(), "tank 2");
    EXPECT_EQ(gauge.level.id(), Field::level);
}

// The observable belongs to the thread that made it, here the test's. Where NDEBUG is defined, the
// macro just runs the statement and expects no death.
TEST(ObservableDeathTest, DebugBuildsRefuseANotificationOffTheOwnersThread) {
    common::Observable<char> observable;
    EXPECT_DEBUG_DEATH(std::thread([&] { observable.notifyChanged('x'); }).join(), "owner's thread");
}

// The timers are posted out of order on purpose. After 499 ms only the one at 180 has run; one
// more millisecond reaches 500 exactly, which counts as due.
TEST(SteppedScheduler, RunsTimersInOrderAndSkipsCancelled) {
    FakeEnvironment env;
    std::vector<int> order;
    env.scheduler.postAfter(std::chrono::milliseconds(500), [&] { order.push_back(2); });
    env.scheduler.postAfter(std::chrono::milliseconds(180), [&] { order.push_back(1); });
    // The returned handle is what cancels a timer. The two above discard theirs and still run.
    auto cancelled = env.scheduler.postAfter(std::chrono::milliseconds(100), [&] { order.push_back(9); });
    cancelled->cancel();
    env.scheduler.advance(std::chrono::milliseconds(499));
    EXPECT_EQ(order, std::vector<int>{1});
    env.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
