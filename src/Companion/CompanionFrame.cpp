/*
 * Moves length-prefixed messages over a socket, bounded by a deadline and a cancellation check.
 * Both write() and read() go through wait() before each socket call, so a transfer in many small
 * pieces still shares one deadline. After an exception, part of a frame may already have been
 * transferred, so the stream may no longer stand at a frame boundary.
 */
#include "Companion/CompanionFrame.h"

#include "Companion/CompanionConnection.h"
#include "Companion/CompanionFailure.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace CompanionTransport::Frame {

namespace {
constexpr int pollStepMilliseconds = 100;
constexpr std::size_t readPieceBytes = 65'536;
} // namespace

void wait(int fd, short events, Deadline deadline, const Connection& state) {
    for (;;) {
        if (state.isCancelled()) {
            throw Cancelled();
        }
        if (!(std::chrono::steady_clock::now() < deadline)) {
            throw Failure(FailureKind::timedOut);
        }
        pollfd entry{fd, events, 0};
        int result = ::poll(&entry, 1, pollStepMilliseconds);
        if (result > 0) {
            // Readiness is tested before the error bits: if a hangup arrives together with
            // readable data, the data is still read. A hangup or error alone ends in unavailable.
            if (entry.revents & events) {
                return;
            }
            throw Failure(FailureKind::unavailable);
        }
        if (result < 0 && errno != EINTR) {
            throw Failure(FailureKind::unavailable);
        }
    }
}

void write(const std::string& body, int fd, Deadline deadline, const Connection& state) {
    if (body.size() > maximumFrameBody) {
        throw Failure(FailureKind::tooLarge);
    }
    std::string buffer;
    buffer.reserve(body.size() + 4);
    auto length = static_cast<std::uint32_t>(body.size());
    // Most significant byte first: a body of 258 bytes gets the prefix 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8) {
        buffer.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    buffer += body;
    std::size_t offset = 0;
    while (offset < buffer.size()) {
        wait(fd, POLLOUT, deadline, state);
        // MSG_NOSIGNAL makes a closed peer show up as an error here rather than as SIGPIPE, whose
        // default action ends the process. A short send only moves the offset.
        ssize_t sent = ::send(fd, buffer.data() + offset, buffer.size() - offset, MSG_NOSIGNAL);
        if (sent > 0) {
            offset += static_cast<std::size_t>(sent);
        } else if (sent == 0) {
            throw Failure(FailureKind::unavailable);
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw Failure(FailureKind::unavailable);
        }
    }
}

std::string readBytes(std::size_t count, int fd, Deadline deadline, const Connection& state) {
    // The buffer grows with the bytes that arrive, not with the length the peer announced: a peer
    // that announces a large frame and sends little holds little memory.
    std::string bytes;
    bytes.reserve(std::min(count, readPieceBytes));
    std::array<char, readPieceBytes> piece;
    while (bytes.size() < count) {
        wait(fd, POLLIN, deadline, state);
        // Asking for no more than is still due leaves the bytes of a following frame in the
        // socket.
        ssize_t received = ::recv(fd, piece.data(), std::min(piece.size(), count - bytes.size()), 0);
        if (received > 0) {
            bytes.append(piece.data(), static_cast<std::size_t>(received));
        } else if (received == 0) {
            throw Failure(FailureKind::unavailable);
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            throw Failure(FailureKind::unavailable);
        }
    }
    return bytes;
}

std::string read(int fd, Deadline deadline, const Connection& state) {
    std::string prefix = readBytes(4, fd, deadline, state);
    std::uint32_t length = 0;
    // The unsigned type keeps bytes from 128 up from being sign-extended into the length.
    for (unsigned char byte : prefix) {
        length = (length << 8) | byte;
    }
    // Checked before any body byte is read; a zero length is refused as well.
    if (length == 0 || length > maximumFrameBody) {
        throw Failure(FailureKind::tooLarge);
    }
    return readBytes(length, fd, deadline, state);
}

} // namespace CompanionTransport::Frame
