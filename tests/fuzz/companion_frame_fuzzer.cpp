// Fuzz target: the companion link's frame and envelope reader on the bytes a local peer writes to
// the socket.
//
// The input is written to one end of a connected pair of local stream sockets, which is then shut
// for writing; the other end is read frame by frame (Frame::read, as the server reads a request
// and the client a response) until the stream ends or a frame is refused. Each frame body is
// decoded as a request and as a response envelope, and the payload of a request is handed to the
// decoder of its method. Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - the reader refuses only with the link's Failure, the envelopes only with DecodingError;
// - a frame is never longer than the link's limit, and an envelope that decoded survives encoding
//   and decoding again unchanged;
// - the reader consumes exactly the frames the input holds (it never reads past a frame).

#include "CompanionMessages.h"

#include "Companion/CompanionConnection.h"
#include "Companion/CompanionEnvelope.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionFrame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace CompanionTransport;

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "companion frame invariant violated: %s\n", what);
    std::abort();
}

void checkRequest(const std::string& body) {
    try {
        const Request request = Request::decode(body);
        const Request again = Request::decode(request.encode());
        if (again.version != request.version || !(again.id == request.id) || again.method != request.method ||
            again.payload != request.payload) {
            violated("a request envelope does not survive encoding");
        }
        fuzzsupport::decodeCompanionCall(request.method, request.payload);
    } catch (const DecodingError&) {
    }
}

void checkResponse(const std::string& body) {
    try {
        const Response response = Response::decode(body);
        const Response again = Response::decode(response.encode());
        if (again.version != response.version || !(again.id == response.id) ||
            again.payload != response.payload || again.error != response.error) {
            violated("a response envelope does not survive encoding");
        }
    } catch (const DecodingError&) {
    }
}

// The lengths of the whole frames at the start of the input, as the link's framing defines them.
std::size_t expectedFrames(const uint8_t* data, size_t size) {
    std::size_t frames = 0;
    std::size_t offset = 0;
    while (size - offset >= 4) {
        const std::uint32_t length = (std::uint32_t(data[offset]) << 24) |
                                     (std::uint32_t(data[offset + 1]) << 16) |
                                     (std::uint32_t(data[offset + 2]) << 8) | std::uint32_t(data[offset + 3]);
        if (length == 0 || length > maximumFrameBody || size - offset - 4 < length) {
            break;
        }
        offset += 4 + length;
        ++frames;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        violated("no socket pair");
    }
    // The peer's whole stream fits the socket's buffer (inputs are kept below it by -max_len).
    const int buffer = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t sent = ::send(fds[0], data + written, size - written, MSG_NOSIGNAL);
        if (sent <= 0) {
            violated("the input does not fit the socket's buffer");
        }
        written += static_cast<std::size_t>(sent);
    }
    ::shutdown(fds[0], SHUT_WR);
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);

    Connection connection;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t frames = 0;
    for (;;) {
        std::string body;
        try {
            body = Frame::read(fds[1], deadline, connection);
        } catch (const Failure& failure) {
            if (failure.kind() == FailureKind::timedOut) {
                violated("the reader waited for bytes of a stream that had ended");
            }
            break;
        }
        if (body.empty() || body.size() > maximumFrameBody) {
            violated("a frame body outside the link's limits was read");
        }
        ++frames;
        checkRequest(body);
        checkResponse(body);
    }
    if (frames != expectedFrames(data, size)) {
        violated("the reader did not read exactly the frames of the stream");
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
