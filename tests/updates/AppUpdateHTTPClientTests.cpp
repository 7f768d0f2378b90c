/*
 * Exchanges HTTPS requests between the update client and a loopback server, and checks both what
 * is sent and which answers are accepted. ClientFixture pairs the two: a test sets the server's
 * handler or makes it hold its answers, then post() runs the exchange to its end and returns the
 * outcome. Error types tell the causes apart: AppUpdateFailure for a refused answer or an
 * oversized request, AppUpdateCancelled for a cancelled post, AppUpdateTransportError for a failed
 * connection.
 */
#include <gtest/gtest.h>

#include "LoopbackHttpsServer.h"
#include "QtTestApplication.h"
#include "ReleaseFixture.h"
#include "RunToEnd.h"
#include "updates/AppUpdateError.h"
#include "updates/AppUpdateHTTPClient.h"

namespace {
// The client stays null when the server cannot start, so a test has to assert it before calling
// post(). It is declared after the server and thus destroyed first, while the server still exists.
struct ClientFixture {
    LoopbackHttpsServer server;
    std::unique_ptr<AppUpdateHTTPClient> client;

    ClientFixture() {
        if (server.start()) {
            client = std::make_unique<AppUpdateHTTPClient>(server.origin(), server.clientConfiguration());
        }
    }

    TaskOutcome<QByteArray> post(bool event = false, common::CancellationToken cancel = {}) {
        return runToEnd(client->post(release_fixture::checkRequest(), event, cancel));
    }
};

// Gives nullopt for a success and for other types of error as well, so comparing the result with
// an AppUpdateError value fails in those cases too.
std::optional<AppUpdateError> failureOf(const TaskOutcome<QByteArray>& outcome) {
    if (auto failure = outcome.errorAs<AppUpdateFailure>()) {
        return failure->error();
    }
    return std::nullopt;
}
} // namespace

TEST(AppUpdateHTTPClient, PostsTheRecordWithItsHeadersToTheCheckAndEventEndpoints) {
    ClientFixture f;
    ASSERT_TRUE(f.client) << "could not start the loopback HTTPS server";
    f.server.setHandler([](const LoopbackHttpsRequest&) {
        LoopbackHttpsResponse response = LoopbackHttpsResponse::json("{\"ok\":1}");
        // Assigning replaces the headers that json() set. Mixed case and a charset parameter still
        // have to pass as application/json.
        response.headers = {{"Content-Type", "Application/JSON; charset=utf-8"}};
        return response;
    });

    auto check = f.post(false);
    ASSERT_TRUE(check.finished);
    ASSERT_TRUE(check.value) << (check.error ? "failed" : "no value");
    EXPECT_EQ(*check.value, "{\"ok\":1}");
    ASSERT_EQ(f.server.requests().size(), 1);
    const LoopbackHttpsRequest& sent = f.server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/updates/check.php");
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_EQ(sent.headers.value("accept"), "application/json");
    EXPECT_EQ(sent.headers.value("user-agent"), "YarrowRozo-Updates/1");
    // A fixed * tells the server nothing about the user's language, whether or not statistics are
    // shared.
    EXPECT_EQ(sent.headers.value("accept-language"), "*");
    // Compared byte for byte with a newly built record, so checkRequest() has to give the same
    // request ID each time.
    EXPECT_EQ(sent.body, release_fixture::checkRequest().toJson());

    auto event = f.post(true);
    ASSERT_TRUE(event.value);
    ASSERT_EQ(f.server.requests().size(), 2);
    EXPECT_EQ(f.server.requests().last().path, "/updates/event.php");
    EXPECT_EQ(f.server.requests().last().body, release_fixture::checkRequest().toJson());
}

TEST(AppUpdateHTTPClient, RefusesOtherStatusesMediaTypesAndRedirectsAfterOneRequest) {
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QList<QPair<QByteArray, QByteArray>> extra;
    };
    // The first three rows have status 200 with a wrong or missing media type; the rest have the
    // right type and another status. One redirect stays on the same server and one names another
    // port, and neither may be followed.
    const Case cases[] = {
        {"text/json", 200, "text/json", {}},
        {"plain text", 200, "text/plain", {}},
        {"no media type", 200, "", {}},
        {"204", 204, "application/json", {}},
        {"302", 302, "application/json", {{"Location", "/updates/elsewhere.php"}}},
        {"301", 301, "application/json", {{"Location", "https://127.0.0.1:1/"}}},
        {"404", 404, "application/json", {}},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        ASSERT_TRUE(f.client);
        f.server.setHandler([&c](const LoopbackHttpsRequest&) {
            LoopbackHttpsResponse response;
            response.status = c.status;
            response.reason = "Answer";
            if (!c.contentType.isEmpty()) {
                response.headers.append(qMakePair(QByteArray("Content-Type"), c.contentType));
            }
            response.headers += c.extra;
            response.body = c.status == 204 ? QByteArray() : QByteArray("{}");
            return response;
        });
        auto outcome = f.post();
        ASSERT_TRUE(outcome.finished) << c.name;
        EXPECT_EQ(failureOf(outcome), AppUpdateError::httpFailure) << c.name;
        EXPECT_EQ(f.server.requests().size(), 1) << c.name;
    }
}

TEST(AppUpdateHTTPClient, BodyIsLimitedTo32KiBWhetherDeclaredOrStreamed) {
    struct Case {
        const char* name;
        qsizetype size;
        LoopbackHttpsResponse::Framing framing;
        bool accepted;
    };
    using F = LoopbackHttpsResponse::Framing;
    // 32 KiB is 32 x 1,024 = 32,768 bytes: that size is still accepted, and one byte more is
    // refused in either framing.
    const Case cases[] = {
        {"32,768 chunked", 32'768, F::chunked, true},
        {"32,768 declared", 32'768, F::declared, true},
        {"32,769 chunked", 32'769, F::chunked, false},
        {"32,769 declared", 32'769, F::declared, false},
    };
    for (const auto& c : cases) {
        ClientFixture f;
        ASSERT_TRUE(f.client);
        f.server.setHandler([&c](const LoopbackHttpsRequest&) {
            // The body is a run of x and no JSON, yet it can pass: the client hands back the bytes
            // and leaves parsing to its caller.
            LoopbackHttpsResponse response = LoopbackHttpsResponse::json(QByteArray(c.size, 'x'));
            response.framing = c.framing;
            // With chunks of 1,000 bytes no single chunk comes near the limit. 32,769 bytes make
            // 32 full chunks and one of 769, so the client has to add up what it has received.
            response.chunkSize = 1000;
            return response;
        });
        auto outcome = f.post();
        ASSERT_TRUE(outcome.finished) << c.name;
        if (c.accepted) {
            ASSERT_TRUE(outcome.value) << c.name;
            EXPECT_EQ(outcome.value->size(), c.size) << c.name;
        } else {
            EXPECT_EQ(failureOf(outcome), AppUpdateError::tooLarge) << c.name;
        }
    }
}

TEST(AppUpdateHTTPClient, OversizedRequestAndCancelledPostsSendNothingAndCancelStopsAnExchange) {
    ClientFixture f;
    ASSERT_TRUE(f.client);

    AppUpdateRequest huge = release_fixture::checkRequest();
    huge.product = QString(8'200, u'x');
    auto tooLarge = runToEnd(f.client->post(huge, false));
    EXPECT_EQ(failureOf(tooLarge), AppUpdateError::tooLarge);

    common::CancellationSource before;
    before.cancel();
    auto early = f.post(false, before.token());
    EXPECT_TRUE(early.errorAs<AppUpdateCancelled>());
    // Counted after both posts, so it covers the oversized request as well as the one cancelled
    // beforehand.
    EXPECT_EQ(f.server.requests().size(), 0);

    // Cancelled while the server holds its answer.
    f.server.setHolding(true);
    common::CancellationSource during;
    // Cancelling on receipt proves that the request had already left; as the server keeps its
    // answer back, the cancellation is what ends the exchange.
    QObject::connect(&f.server, &LoopbackHttpsServer::requestReceived, [&] { during.cancel(); });
    auto late = f.post(false, during.token());
    EXPECT_TRUE(late.errorAs<AppUpdateCancelled>());
    EXPECT_EQ(f.server.requests().size(), 1);
}

TEST(AppUpdateHTTPClient, SendsNoCookiesAndTrustsOnlyItsConfiguration) {
    ClientFixture f;
    ASSERT_TRUE(f.client);
    f.server.setHandler([](const LoopbackHttpsRequest&) {
        LoopbackHttpsResponse response = LoopbackHttpsResponse::json("{}");
        response.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("visitor=1; Path=/")));
        return response;
    });
    ASSERT_TRUE(f.post().value);
    // The first answer sets the cookie, so this second post is the one that could carry it back.
    ASSERT_TRUE(f.post().value);
    ASSERT_EQ(f.server.requests().size(), 2);
    EXPECT_FALSE(f.server.requests().last().headers.contains("cookie"));

    // A client that does not trust the test certificate fails on the secure channel.
    AppUpdateHTTPClient untrusting(f.server.origin());
    auto outcome = runToEnd(untrusting.post(release_fixture::checkRequest(), false));
    EXPECT_TRUE(outcome.errorAs<AppUpdateTransportError>());
}
