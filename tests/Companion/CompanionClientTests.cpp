/*
 * Runs the companion client against a scripted double started through LinkFixture, then drives the
 * waiting loop with a simulated clock and with a real one. Most client tests follow one order:
 * start the double with a JSON script, wait for its "listening" event, make the call, and compare
 * the resulting text. The events the double logs, such as "accepted" and "received", show how far
 * a call got before it ended.
 */
#include "CompanionLinkFixture.h"

#include "Companion/CompanionClient.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

using namespace CompanionTransport;
using namespace companion_test;

namespace {

const QJsonObject capabilities{
    {"protocolVersion", 1}, {"productVersion", "1.0"}, {"diskEditor", true}, {"diskLibrary", true}};

// Turns a call into text, "success" or the failure message, so one comparison covers both results.
// The reply bytes are dropped, so tests that need them call the client directly.
std::string request(const Client& client, const std::string& method, const QByteArray& payload = {}) {
    return outcomeOf([&] { client.request(method, payload); });
}

} // namespace

TEST(CompanionClientTest, MethodAndPayloadLimitsAreCheckedBeforeAnySocketIsOpened) {
    LinkFixture link(doubleExecutable());
    link.startDouble({{"capabilities", capabilities}}, "service");
    ASSERT_TRUE(link.waitForEvent("listening"));
    Client client(link.configuration());
    const std::string malformed = "The companion service returned an invalid response.";
    // 129 characters is one more than the longest accepted name, and the empty name is refused
    // with the same message.
    EXPECT_EQ(request(client, std::string(129, 'm')), malformed);
    EXPECT_EQ(request(client, ""), malformed);
    // The payload is 24 × 1024 × 1024 + 1 bytes. The method name is valid here, so only the size
    // can cause the refusal.
    EXPECT_EQ(request(client, "capabilities", QByteArray(25'165'825, 'a')),
              "The companion request or response exceeds the supported size.");
    // This must come before the next request, which does connect and would log an "accepted"
    // event.
    EXPECT_TRUE(link.events("accepted").empty());

    // A name of exactly 128 characters passes the length check, so the limit is inclusive and the
    // failure is now about an unknown method.
    EXPECT_EQ(request(client, std::string(128, 'm')), "Unknown method " + std::string(128, 'm'));
    QByteArray answer = client.request("capabilities", {});
    EXPECT_EQ(QJsonDocument::fromJson(answer).object(), capabilities);
}

TEST(CompanionClientTest, RepliesAreCheckedInOrderAgainstAMisbehavingService) {
    // Pairs a fault the double is told to commit with the text the caller must see. An error sent
    // together with a payload wins over the payload, a connection closed mid-frame counts as
    // unavailable, and a reply arriving one byte at a time must still be assembled into a success.
    struct Case {
        const char* fault;
        std::string expected;
    } cases[] = {
        {"version2", "These application versions do not support the same companion protocol."},
        {"wrongId", "The companion service returned an invalid response."},
        {"payloadAndError", "Both kinds"},
        {"oversizePayload", "The companion service returned an invalid response."},
        {"zeroLength", "The companion request or response exceeds the supported size."},
        {"oversizeLength", "The companion request or response exceeds the supported size."},
        {"closeMidFrame", "Yarrow Rozo's companion service is not available."},
        {"oneByteAtATime", "success"},
    };
    for (const Case& c : cases) {
        // A new fixture and double for each row keep one broken exchange from affecting the next.
        LinkFixture link(doubleExecutable());
        link.startDouble({{"capabilities", capabilities}, {"fault", c.fault}}, "service");
        ASSERT_TRUE(link.waitForEvent("listening"));
        EXPECT_EQ(request(Client(link.configuration()), "capabilities"), c.expected) << c.fault;
    }
}

TEST(CompanionClientTest, MissingOrUntrustedServiceAndCancellationWhileWaiting) {
    {
        // No double is started, so nothing is listening when the client connects.
        LinkFixture link(doubleExecutable());
        EXPECT_EQ(request(Client(link.configuration()), "capabilities"),
                  "Yarrow Rozo's companion service is not available.");
    }
    {
        // The path given here decides which program the client expects as its peer. The double
        // still starts and listens, but it is not /bin/sh, so the identity check fails.
        LinkFixture link("/bin/sh");
        link.startDouble({{"capabilities", capabilities}}, "service");
        ASSERT_TRUE(link.waitForEvent("listening"));
        EXPECT_EQ(request(Client(link.configuration()), "capabilities"),
                  "The companion application's identity could not be verified.");
        // The refusal must come before the request reaches the peer.
        EXPECT_TRUE(link.events("received").empty());
    }
    {
        LinkFixture link(doubleExecutable());
        link.startDouble({{"fault", "neverAnswer"}}, "service");
        ASSERT_TRUE(link.waitForEvent("listening"));
        common::CancellationSource cancellation;
        std::string outcome;
        // The request blocks its thread, so it runs on a second one while this thread cancels it.
        // The outcome is read only after the join, so it needs no lock.
        std::thread call([&] {
            outcome =
                outcomeOf([&] { Client(link.configuration()).request("capabilities", {}, cancellation); });
        });
        // Waiting for "received" ensures the cancellation lands while the client is waiting for a
        // reply, not before the request was sent.
        ASSERT_TRUE(link.waitForEvent("received"));
        cancellation.cancel();
        call.join();
        EXPECT_EQ(outcome, "cancelled");
    }
}

// Both threads share one client, and the two operations have different answers, so swapped replies
// would fail the comparison.
TEST(CompanionClientTest, TwoConcurrentCallsGetTheirOwnReplies) {
    LinkFixture link(doubleExecutable());
    link.startDouble({{"library", QJsonObject{{"status", QJsonObject{{"isInstalling", true}}},
                                              {"snapshot", QJsonObject{{"isInstalling", false}}}}}},
                     "service");
    ASSERT_TRUE(link.waitForEvent("listening"));
    Client client(link.configuration());
    QByteArray first, second;
    std::thread a([&] { first = client.request("library", R"({"operation":"status"})"); });
    std::thread b([&] { second = client.request("library", R"({"operation":"snapshot"})"); });
    a.join();
    b.join();
    EXPECT_EQ(first, R"({"isInstalling":true})");
    EXPECT_EQ(second, R"({"isInstalling":false})");
}

namespace {

struct FakeTime {
    // Starting away from zero means a deadline that forgot to add the current time would already
    // have passed.
    double now = 100.0;
    int probes = 0;
    std::vector<double> sleeps;
};

// Runs waitForService with a limit of 1.0 and a pause of 0.25, with each probe failing in the
// given way, and returns the outcome as text.
std::string waitWith(FakeTime& time, FailureKind probeFailure) {
    application();
    ServiceWait wait;
    wait.now = [&time] { return time.now; };
    wait.sleep = [&time](double seconds) -> QCoro::Task<void> {
        time.sleeps.push_back(seconds);
        // Sleeping only moves the simulated clock, so no real time passes. Without this step the
        // limit would never be reached.
        time.now += seconds;
        co_return;
    };
    wait.probe = [&time, probeFailure](double) -> QCoro::Task<void> {
        ++time.probes;
        throw Failure(probeFailure);
        // Never reached, but its presence makes the lambda a coroutine, so the failure surfaces
        // when the task is awaited and not at the call.
        co_return;
    };
    std::string outcome;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto waiting = waitForService(1.0, 0.25, wait);
            co_await waiting;
            outcome = "success";
        } catch (const Failure& failure) {
            outcome = failure.userMessage();
        }
    };
    QCoro::waitFor(run());
    return outcome;
}

} // namespace

TEST(CompanionClientTest, WaitForServiceRetriesOnlyUnavailableUntilItsTimeIsUp) {
    FakeTime unavailable;
    EXPECT_EQ(
        waitWith(unavailable, FailureKind::unavailable),
        "Yarrow Rozo did not finish starting. Check for a Linux permission prompt, then try opening the "
        "Software Library again.");
    EXPECT_EQ(unavailable.probes, 4);
    // Four pauses of 0.25 move the clock from 100.0 to 101.0, which uses up the limit, so there is
    // no fifth probe. 0.25 is exact in binary, so comparing doubles for equality works.
    EXPECT_EQ(unavailable.sleeps, (std::vector<double>{0.25, 0.25, 0.25, 0.25}));

    FakeTime untrusted;
    EXPECT_EQ(waitWith(untrusted, FailureKind::untrustedPeer),
              "The companion application's identity could not be verified.");
    // A failure other than unavailable ends the wait at the first probe and keeps its own message.
    EXPECT_EQ(untrusted.probes, 1);
}

TEST(CompanionClientTest, WaitForServiceFindsAServiceThatStartsListeningLate) {
    application();
    LinkFixture link(doubleExecutable());
    // The double starts listening 300 milliseconds late and the test deliberately skips waiting
    // for "listening", so the first probes can find nothing there.
    link.startDouble({{"capabilities", capabilities}, {"listenDelayMilliseconds", 300}}, "service");
    Client client(link.configuration());
    ServiceWait wait;
    wait.now = uptimeSeconds;
    wait.sleep = sleepSeconds;
    wait.probe = [client](double) -> QCoro::Task<void> {
        auto call = client.requestAsync("capabilities", {});
        co_await call;
    };
    std::string outcome = "pending";
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto waiting = waitForService(60, 0.05, wait);
            co_await waiting;
            outcome = "success";
        } catch (const std::exception& error) {
            outcome = error.what();
        }
    };
    QCoro::waitFor(run());
    EXPECT_EQ(outcome, "success");
    // Only the probe that succeeded delivered a request, and no further probe followed it.
    EXPECT_EQ(link.events("received").size(), 1u);
}
