/*
 * Runs a Server on a local socket and drives it from three kinds of client: Client, raw sockets
 * that send hand-built frames, and a separate double process started by the link fixture. Requests
 * travel as a length prefix and an encoded body, reach the handler on the server's side, and come
 * back as an encoded Response or as a bare close. Gate holds handlers at a known point, so that
 * limits, cancellation and deadlines can be tested without guessing at timing. A Gate is declared
 * before the Server that uses it, because the handler keeps a pointer to it and the server must be
 * gone first.
 */
#include "CompanionLinkFixture.h"

#include "Companion/CompanionClient.h"
#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionServer.h"

#include <gtest/gtest.h>

#include <condition_variable>

using namespace CompanionTransport;
using namespace companion_test;

namespace {

// A handler that waits at a gate until the test opens it (or the call is cancelled).
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    // Counts calls since the gate was made and is not lowered when a handler leaves, so a second
    // call in the same test is awaited with waitEntered(2).
    int entered = 0;

    Server::Handler handler() {
        return [this](const std::string& method, const QByteArray&,
                      const common::CancellationSource& cancellation) {
            std::unique_lock guard(lock);
            ++entered;
            changed.notify_all();
            while (!open && !cancellation.isCancelled()) {
                // Cancelling does not notify this condition variable, so the wait wakes every 20
                // ms to look at the cancellation again. The lock is given up while waiting, which
                // lets several handlers stand at the gate together.
                changed.wait_for(guard, std::chrono::milliseconds(20));
            }
            // Checked after the loop, so a call that is cancelled fails even if the gate has been
            // opened meanwhile.
            cancellation.throwIfCancelled();
            return QByteArray::fromStdString("answer to " + method);
        };
    }
    bool waitEntered(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return entered >= count; });
    }
    void release() {
        std::lock_guard guard(lock);
        // The gate stays open from here on, and later calls pass without waiting.
        open = true;
        changed.notify_all();
    }
};

// Connects without Client, so a test can send malformed bytes or nothing at all. The socket is
// blocking; the result is -1 if the connection fails, and otherwise the caller closes the
// descriptor.
int connectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = Endpoint::unixAddress(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Bytes received until the server closes (blocking socket, generous limit).
std::string readToEnd(int fd) {
    timeval limit{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string all;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // An orderly close, an error and the 30 second timeout all end the loop with the bytes
        // received so far.
        if (got <= 0)
            return all;
        all.append(buffer, static_cast<std::size_t>(got));
    }
}

// Puts the body length in front as four bytes, highest first: a body of 300 bytes starts with 0,
// 0, 1, 44, since 300 is 1 * 256 + 44.
std::string frameOf(const std::string& body) {
    auto n = static_cast<std::uint32_t>(body.size());
    return std::string{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                       static_cast<char>(n)} +
           body;
}

} // namespace

TEST(CompanionServerTest, ServesFourAtOnceClosesTheFifthAndServesALaterOne) {
    LinkFixture link(selfExecutable());
    Gate gate;
    Server server(link.configuration("tessarine.sock"), gate.handler());
    Client client(link.configuration("tessarine.sock"));
    std::vector<std::string> answers(4);
    std::vector<std::thread> calls;
    for (int i = 0; i < 4; ++i) {
        // The vector already has its four elements, so each thread writes its own one without a
        // lock, and the answers are read after the joins.
        calls.emplace_back(
            [&, i] { answers[i] = client.request("call" + std::to_string(i), {}).toStdString(); });
    }
    // Once four calls stand in the handler, every place is taken and the next connection has to be
    // the one turned away.
    ASSERT_TRUE(gate.waitEntered(4));
    int fifth = connectRaw(link.configuration("tessarine.sock").socketPath());
    ASSERT_GE(fifth, 0);
    EXPECT_EQ(readToEnd(fifth), "");
    ::close(fifth);
    gate.release();
    for (auto& call : calls)
        call.join();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(answers[i], "answer to call" + std::to_string(i));
    EXPECT_EQ(client.request("later", {}).toStdString(), "answer to later");
}

TEST(CompanionServerTest, InvalidRequestsAreClosedWithoutAResponse) {
    LinkFixture link(selfExecutable());
    int handled = 0;
    Server server(link.configuration("tessarine.sock"),
                  [&](const std::string&, const QByteArray&, const common::CancellationSource&) {
                      ++handled;
                      return QByteArray("x");
                  });
    const std::string id = common::Uuid::random().toString();
    // The version is inserted without quotes, as a JSON number, while the method becomes a string.
    // The bodies below are thus well-formed except for the one value under test, apart from the
    // last two, which lack fields or are not JSON.
    auto envelope = [&](const std::string& version, const std::string& method) {
        return R"({"version":)" + version + R"(,"id":")" + id + R"(","method":")" + method +
               R"(","payload":""})";
    };
    for (const std::string& body :
         {envelope("2", "m"), envelope("1", ""), envelope("1", std::string(129, 'm')),
          std::string("{\"version\":1}"), std::string("not json")}) {
        int fd = connectRaw(link.configuration("tessarine.sock").socketPath());
        ASSERT_GE(fd, 0);
        std::string frame = frameOf(body);
        ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
        EXPECT_EQ(readToEnd(fd), "") << body.substr(0, 60);
        ::close(fd);
    }
    EXPECT_EQ(handled, 0);
}

TEST(CompanionServerTest, SecondServerIsBusyAndStopRemovesTheSocketButKeepsTheLockFile) {
    LinkFixture link(selfExecutable());
    auto configuration = link.configuration("tessarine.sock");
    auto handler = [](const std::string&, const QByteArray&, const common::CancellationSource&) {
        return QByteArray();
    };
    Server first(configuration, handler);
    // The second server fails in its constructor. The socket checked next must still be there, so
    // the failed start may not remove what the first server owns.
    EXPECT_EQ(outcomeOf([&] { Server second(configuration, handler); }),
              "Another Yarrow Rozo companion service is already running.");
    EXPECT_EQ(::access(configuration.socketPath().c_str(), F_OK), 0);
    first.stop();
    // Stopping twice must do no harm.
    first.stop();
    EXPECT_NE(::access(configuration.socketPath().c_str(), F_OK), 0);
    EXPECT_EQ(::access(configuration.lockPath().c_str(), F_OK), 0);
    // The lock file remains, but the lock on it is free again: taking it here succeeds, and it is
    // given back when the lambda ends, before the replacement server starts.
    EXPECT_EQ(outcomeOf([&] { EndpointLock lock(configuration.lockPath()); }), "success");

    // A socket left behind by a crashed server is replaced.
    int stale = listenOn(configuration.socketPath());
    ::chmod(configuration.socketPath().c_str(), 0600);
    ::close(stale);
    // Closing a listening socket leaves its path in the file system, and bind fails on an existing
    // path, so success means the old socket was removed first.
    EXPECT_EQ(outcomeOf([&] { Server replacement(configuration, handler); }), "success");
}

TEST(CompanionServerTest, OversizedResultsLongErrorsAndUntrustedClientsAsTheDoubleSeesThem) {
    LinkFixture link(doubleExecutable());
    Server server(link.configuration("tessarine.sock"),
                  [](const std::string& method, const QByteArray& payload,
                     const common::CancellationSource&) -> QByteArray {
                      // One byte more than 24 MiB, which is 24 * 1024 * 1024 = 25,165,824. The
                      // client gets an error in place of the payload.
                      if (method == "big")
                          return QByteArray(25'165'825, 'a');
                      if (method == "fails")
                          throw std::runtime_error(std::string(3000, 'e'));
                      return payload;
                  });
    link.startDouble(
        {{"calls", QJsonArray{QJsonObject{{"method", "big"}}, QJsonObject{{"method", "fails"}},
                              QJsonObject{{"method", "echo"}, {"payload", QJsonObject{{"a", 1}}}}}}},
        "client", "tessarine.sock");
    // The double has to exit before its events are read; the responses are then in the order of
    // the calls.
    ASSERT_EQ(link.waitDouble(), 0);
    auto responses = link.events("response");
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_EQ(responses[0].value("error").toString(),
              "The companion request or response exceeds the supported size.");
    EXPECT_FALSE(responses[0].contains("payload"));
    // The handler's text has 3000 characters, of which the first 2048 arrive.
    EXPECT_EQ(responses[1].value("error").toString(), QString(2048, 'e'));
    EXPECT_EQ(responses[2].value("payload").toObject(), (QJsonObject{{"a", 1}}));
    for (const auto& response : responses)
        EXPECT_TRUE(response.value("matchesId").toBool());
}

TEST(CompanionServerTest, ClientThatIsNotTheCompanionGetsNoResponse) {
    // The fixture is given an executable that the double does not run, so the double is refused as
    // a peer.
    LinkFixture link("/bin/sh");
    int handled = 0;
    Server server(link.configuration("tessarine.sock"),
                  [&](const std::string&, const QByteArray&, const common::CancellationSource&) {
                      ++handled;
                      return QByteArray();
                  });
    link.startDouble({{"calls", QJsonArray{QJsonObject{{"method", "destinations"}}}}}, "client",
                     "tessarine.sock");
    ASSERT_EQ(link.waitDouble(), 0);
    auto responses = link.events("response");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_TRUE(responses[0].value("closed").toBool());
    // The refusal comes before the request reaches the handler.
    EXPECT_EQ(handled, 0);
}

TEST(CompanionServerTest, ClientLeavingCancelsTheHandlerAndStopCancelsWhatIsServed) {
    LinkFixture link(selfExecutable());
    Gate gate;
    Server server(link.configuration("tessarine.sock"), gate.handler());
    int fd = connectRaw(link.configuration("tessarine.sock").socketPath());
    Request request;
    request.id = common::Uuid::random();
    request.method = "slow";
    std::string frame = frameOf(request.encode());
    ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    ASSERT_TRUE(gate.waitEntered(1));
    ::shutdown(fd, SHUT_WR);
    // Only the sending side was shut down, so the server sees the client leave while its answer
    // can still be read here.
    std::string reply = readToEnd(fd);
    ::close(fd);
    ASSERT_GT(reply.size(), 4u);
    // The first four bytes are the length prefix; the encoded response follows.
    EXPECT_EQ(*Response::decode(reply.substr(4)).error, "The operation was cancelled.");

    Client client(link.configuration("tessarine.sock"));
    std::string outcome;
    std::thread call([&] { outcome = outcomeOf([&] { client.request("slow", {}); }); });
    // The first call already counted as one, so two means that the client's call is now in the
    // handler.
    ASSERT_TRUE(gate.waitEntered(2));
    // The gate is never opened in this test, so the handler can leave its wait only through the
    // cancellation.
    server.stop();
    call.join();
    EXPECT_NE(outcome, "success");
}

TEST(CompanionServerTest, ErrorTextsAreCutToWholeCharacters) {
    EXPECT_EQ(firstCharacters("abc", 2), "ab");
    // The limit counts characters, not bytes: each one here takes two bytes in UTF-8, so two
    // characters give four bytes.
    EXPECT_EQ(firstCharacters("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(firstCharacters("ab", 5), "ab");
}

// A served call off its main path: a second frame while the first is handled, a handler still at work
// at the deadline, and a payload at and over 24 MiB; and a client whose call outlives its own deadline.
TEST(CompanionServerTest, ErrorPathsOfAServedCall) {
    struct Case {
        const char* name;
        double timeout;
        int payloadBytes;
        bool handlerAnswers; // else it works until cancelled
        bool secondFrame;
        bool answered;
        std::optional<std::string> error;
    };
    const int limit = static_cast<int>(maximumPayload);
    const Case cases[] = {
        {"a second frame", 60, 0, false, true, true, Failure::text(FailureKind::malformedFrame)},
        // The answer would be written under the same deadline: the connection is closed unanswered.
        {"past the deadline", 0.3, 0, false, false, false, std::nullopt},
        {"a payload of 24 MiB", 60, limit, true, false, true, std::nullopt},
        {"a payload over 24 MiB", 60, limit + 1, true, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture link(selfExecutable());
        CompanionTransport::Configuration configuration = link.configuration("tessarine.sock");
        configuration.timeout = c.timeout;
        Gate gate;
        if (c.handlerAnswers) {
            // Opened before the server starts, so the handler answers at once and only the payload
            // size matters in these rows.
            gate.release();
        }
        Server server(configuration, gate.handler());
        int fd = connectRaw(configuration.socketPath());
        ASSERT_GE(fd, 0);
        Request request;
        request.id = common::Uuid::random();
        request.method = "m";
        request.payload = QByteArray(c.payloadBytes, 'p');
        const std::string frame = frameOf(request.encode());
        for (std::size_t sent = 0; sent < frame.size();) {
            const ssize_t count = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                break; // the server closed the connection: what it answered is read below
            }
            sent += static_cast<std::size_t>(count);
        }
        if (c.secondFrame) {
            // Without this wait both frames could arrive before the handler starts, and the case
            // of a frame during handling would not be tested.
            ASSERT_TRUE(gate.waitEntered(1));
            ASSERT_EQ(::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(frame.size()));
        }
        const std::string reply = readToEnd(fd);
        ::close(fd);
        if (!c.answered) {
            EXPECT_EQ(reply, "");
            continue;
        }
        ASSERT_GT(reply.size(), 4u);
        const Response response = Response::decode(reply.substr(4));
        EXPECT_EQ(response.id, request.id);
        EXPECT_EQ(response.error, c.error);
        if (!c.error) {
            EXPECT_EQ(response.payload, QByteArray("answer to m"));
        }
    }

    LinkFixture link(selfExecutable());
    Gate gate;
    Server server(link.configuration("tessarine.sock"), gate.handler());
    CompanionTransport::Configuration impatient = link.configuration("tessarine.sock");
    // Only the client's copy is shortened; the server keeps the fixture's timeout, so it is the
    // client that gives up first.
    impatient.timeout = 0.3;
    Client client(impatient);
    EXPECT_EQ(outcomeOf([&] { client.request("slow", {}); }), Failure::text(FailureKind::timedOut));
    // Lets a handler that is still waiting return before the server is destroyed.
    gate.release();
}
