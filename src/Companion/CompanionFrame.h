#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace CompanionTransport {

class Connection;

using Deadline = std::chrono::steady_clock::time_point;

// Largest frame body: 32 MiB of base64 payload plus 4 KiB for the rest of the envelope.
inline constexpr std::size_t maximumFrameBody = 33'558'528;
// Largest payload inside an envelope, before base64.
inline constexpr std::size_t maximumPayload = 25'165'824;

// Blocking, deadline-bound frame I/O on a non-blocking socket: 100 ms poll passes, each testing the
// connection's cancellation first and then the deadline. Failures are thrown: Cancelled, or Failure
// with timedOut, tooLarge or unavailable.
namespace Frame {

// Returns once the socket is ready for `events` (POLLIN or POLLOUT).
void wait(int fd, short events, Deadline deadline, const Connection& state);
// Writes a 4-byte big-endian length and the body; a body over the limit writes nothing.
void write(const std::string& body, int fd, Deadline deadline, const Connection& state);
std::string readBytes(std::size_t count, int fd, Deadline deadline, const Connection& state);
std::string read(int fd, Deadline deadline, const Connection& state);

} // namespace Frame

} // namespace CompanionTransport
