/*
 * These tests send frames over connected socket pairs and check the envelopes that travel inside
 * them. A frame is a four-byte length followed by the body, and Frame::read and Frame::write work
 * against a deadline and a Connection that can be cancelled from another thread. The Connection
 * tests follow how cancelling reaches a blocked read or a registered task. The envelope tests
 * cover the JSON form of Request and Response, including input that must be refused.
 */
#include "CompanionTestSupport.h"

#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionFailure.h"

#include <gtest/gtest.h>

#include <thread>

using namespace CompanionTransport;
using namespace companion_test;

namespace {

// Cancelled has its own text, so a test can tell a deliberate stop from a failed transfer.
template <typename F> std::string failureText(F&& operation) {
    try {
        operation();
    } catch (const Failure& failure) {
        return failure.userMessage();
    } catch (const Cancelled&) {
        return "cancelled";
    }
    return "no failure";
}

// The most significant byte comes first, and each cast keeps only the low eight bits: 5 becomes 00
// 00 00 05. The braces build the string from four characters, so zero bytes stay in it instead of
// ending it.
std::string lengthPrefix(std::uint32_t length) {
    return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
            static_cast<char>(length)};
}

// Counts the bytes waiting on the socket and consumes them. MSG_DONTWAIT keeps it from blocking;
// an empty queue and a closed peer both end the loop.
std::size_t pending(int fd) {
    char buffer[4096];
    std::size_t total = 0;
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got <= 0)
            return total;
        total += static_cast<std::size_t>(got);
    }
}

} // namespace

TEST(CompanionFrameTest, LargestBodyTravelsWholeAndOneByteMoreSendsNothing) {
    SocketPair pair;
    Connection writer, reader;
    std::string body(maximumFrameBody, 'x');
    body.front() = '{';
    std::string received;
    // The read runs on its own thread because a body larger than the socket's buffer would keep
    // write waiting until somebody reads.
    std::thread readThread([&] { received = Frame::read(pair.b, later(), reader); });
    Frame::write(body, pair.a, later(), writer);
    // The join must come before received is looked at, since the other thread writes it.
    readThread.join();
    EXPECT_EQ(received.size(), body.size());
    EXPECT_EQ(received, body);

    EXPECT_EQ(failureText([&] { Frame::write(body + "x", pair.a, later(), writer); }),
              "The companion request or response exceeds the supported size.");
    // Not even the length prefix went out, so a refused body leaves the stream at a frame
    // boundary.
    EXPECT_EQ(pending(pair.b), 0u);
}

// The first two cases are refused for the length alone: zero, and one above the maximum. The other
// two are cut short, one inside the prefix and one after 3 of 10 promised bytes.
TEST(CompanionFrameTest, ReadRefusesLengthsOutsideTheLimitsAndPeersClosingEarly) {
    const std::string tooLarge = "The companion request or response exceeds the supported size.";
    const std::string unavailable = "Yarrow Rozo's companion service is not available.";
    struct Case {
        std::string sent;
        std::string expected;
    } cases[] = {
        {lengthPrefix(0), tooLarge},
        {lengthPrefix(maximumFrameBody + 1), tooLarge},
        {lengthPrefix(0).substr(0, 2), unavailable},
        {lengthPrefix(10) + "abc", unavailable},
    };
    for (const Case& c : cases) {
        SocketPair pair;
        Connection state;
        ASSERT_EQ(::send(pair.a, c.sent.data(), c.sent.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.sent.size()));
        // Bytes already queued stay readable after the close, so read first gets what was sent and
        // then the end of the stream.
        pair.closeA();
        EXPECT_EQ(failureText([&] { Frame::read(pair.b, later(), state); }), c.expected) << c.sent.size();
    }
}

TEST(CompanionFrameTest, BodyArrivingOneByteAtATimeIsAssembled) {
    SocketPair pair;
    Connection state;
    std::string frame = lengthPrefix(5) + "hello";
    std::thread trickle([&] {
        for (char byte : frame) {
            ::send(pair.a, &byte, 1, MSG_NOSIGNAL);
            // Gives the reader a chance to run between bytes. The frame has nine, four of prefix
            // and five of body, so either part may arrive split.
            std::this_thread::yield();
        }
    });
    EXPECT_EQ(Frame::read(pair.b, later(), state), "hello");
    trickle.join();
}

TEST(CompanionFrameTest, PastDeadlineTimesOutBeforeSendingAndCancellationWinsOverTheDeadline) {
    SocketPair pair;
    Connection state;
    auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // The socket has room for this tiny frame, so the timeout shows that the deadline is checked
    // before the first send.
    EXPECT_EQ(failureText([&] { Frame::write("{}", pair.a, past, state); }),
              "The companion operation timed out.");
    EXPECT_EQ(pending(pair.b), 0u);

    state.cancel();
    // The deadline has passed here as well, yet the cancellation is what gets reported.
    EXPECT_EQ(failureText([&] { Frame::write("{}", pair.a, past, state); }), "cancelled");
    EXPECT_EQ(failureText([&] { Frame::read(pair.b, later(), state); }), "cancelled");
}

TEST(CompanionFrameTest, CancelFromAnotherThreadWakesABlockedRead) {
    SocketPair pair;
    Connection state;
    // pair.b stays open throughout, so the end of stream that pair.a sees below comes from a
    // shutdown of the shared socket and not from its last descriptor being closed.
    state.attach(::dup(pair.b));
    std::string outcome;
    std::thread blocked([&] { outcome = failureText([&] { Frame::read(state.fd(), later(), state); }); });
    // The pause makes it likely, not certain, that the read is already blocked. If the cancel
    // comes first, the read must still end.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.cancel();
    blocked.join();
    // Either text is accepted, because the woken read may report the cancellation or the ended
    // connection.
    EXPECT_TRUE(outcome == "cancelled" || outcome == "Yarrow Rozo's companion service is not available.")
        << outcome;
    // The cancel shut the connection down both ways: its peer reads the end of the stream.
    char byte = 0;
    // Zero is the end of the stream. A connection still open with nothing queued would give -1.
    EXPECT_EQ(::recv(pair.a, &byte, 1, MSG_DONTWAIT), 0);
}

TEST(CompanionConnectionTest, TaskOfAFinishedOrCancelledConnectionIsCancelledAtOnce) {
    int cancels = 0;
    Connection finished;
    finished.finish();
    // There is nothing left to wait for, so the callback runs inside setTask.
    finished.setTask([&] { ++cancels; });
    EXPECT_EQ(cancels, 1);

    Connection live;
    live.setTask([&] { ++cancels; });
    EXPECT_EQ(cancels, 1);
    live.cancel();
    EXPECT_EQ(cancels, 2);
    // A second cancel must not run the task again: the count stays at 2.
    live.cancel();
    EXPECT_EQ(cancels, 2);

    Connection cancelled;
    cancelled.cancel();
    SocketPair pair;
    EXPECT_THROW(cancelled.attach(::dup(pair.a)), Cancelled);
}

TEST(CompanionEnvelopeTest, RequestsAndResponsesRoundTripAndRejectMissingOrMistypedKeys) {
    Request request;
    request.id = common::Uuid::random();
    request.method = "capabilities";
    Request decoded = Request::decode(request.encode());
    EXPECT_EQ(decoded.id, request.id);
    EXPECT_EQ(decoded.method, "capabilities");
    EXPECT_TRUE(decoded.payload.isEmpty());
    EXPECT_NE(request.encode().find(request.id.toString()), std::string::npos);

    Response response;
    response.id = request.id;
    response.error = "refused";
    std::string text = response.encode();
    // An unset payload is left out of the text altogether, not written as null.
    EXPECT_EQ(text.find("payload"), std::string::npos);
    EXPECT_EQ(*Response::decode(text).error, "refused");

    const std::string id = request.id.toString();
    // Each text has one defect: no version, a bad UUID, base64 without padding, base64 with a
    // foreign character, a version given as text, a value that is no object, and extreme nesting.
    // All must end in DecodingError, so the deep one may not exhaust the stack.
    for (std::string bad : {
             std::string(R"({"id":")") + id + R"(","method":"m","payload":""})",
             std::string(R"({"version":1,"id":"not-a-uuid","method":"m","payload":""})"),
             std::string(R"({"version":1,"id":")") + id + R"(","method":"m","payload":"YQ"})",
             std::string(R"({"version":1,"id":")") + id + R"(","method":"m","payload":"Y!=="})",
             std::string(R"({"version":"1","id":")") + id + R"(","method":"m","payload":""})",
             std::string(R"("just text")"),
             std::string(20000, '[') + std::string(20000, ']'),
         }) {
        EXPECT_THROW(Request::decode(bad), DecodingError) << bad.substr(0, 80);
    }
    // The unknown key "x" is ignored, and "YQ==" decodes to the single byte "a".
    std::string extra =
        std::string(R"({"version":1,"id":")") + id + R"(","method":"m","payload":"YQ==","x":[1]})";
    EXPECT_EQ(Request::decode(extra).payload, QByteArray("a"));
}
