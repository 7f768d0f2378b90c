/*
 * Acts as the guest's end of a TCP link for tests: it listens on the loopback address, takes one
 * host connection at a time, and exchanges raw bytes or whole sector frames with it. Everything
 * received passes through fill() into pending_, from which receive() and receiveSome() take their
 * bytes, so data that came early waits for the next call. acceptHost() must succeed before
 * anything can be exchanged. Only the constructor throws for a socket error; the other methods
 * report failure or a timeout through their results.
 */
#include "FakeGuest.h"

#include <algorithm>

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, for poll(); 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline) {
    // The cast drops fractions, so with less than a millisecond left poll() only looks and does
    // not wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The deadline is a fixed point in time, so a retry after a signal does not lengthen the wait.
// True can also mean that the peer closed or the socket failed; the recv() that follows tells
// which.
bool waitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, millisecondsUntil(deadline));
        if (r > 0) {
            return true;
        }
        if (r == 0 || errno != EINTR) {
            return false;
        }
    }
}

} // namespace

// Port 0 asks the system for a free port; the number really bound is read back into port_ at the
// end.
FakeGuest::FakeGuest(std::uint16_t port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0) {
        // The text is taken before close(), which may change errno. The listener is closed by hand
        // because no destructor runs for an object whose constructor throws.
        std::string reason = std::strerror(errno);
        ::close(listener_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

FakeGuest::~FakeGuest() {
    closeConnection();
    stopListening();
}

bool FakeGuest::acceptHost(Timeout timeout) {
    if (listener_ < 0) {
        return false;
    }
    if (!waitReadable(listener_, Clock::now() + timeout)) {
        return false;
    }
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The old connection is dropped only now that a new one exists, so a wait that times out
    // leaves it usable.
    closeConnection();
    // Without this, small frames could be held back by the system to be joined with later ones.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connection_ = fd;
    pending_.clear();
    return true;
}

// Repeats until all bytes are handed over, since one call may take only a part. It has no timeout
// and can block while the host does not read.
bool FakeGuest::send(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (connection_ < 0) {
            return false;
        }
        // MSG_NOSIGNAL makes a closed peer an error result instead of a SIGPIPE that would end the
        // test program.
        ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until pending_ holds at least count bytes; it may end up with more. On failure the bytes
// that did arrive stay there.
bool FakeGuest::fill(std::size_t count, Clock::time_point deadline) {
    std::uint8_t chunk[4096];
    while (pending_.size() < count) {
        if (connection_ < 0 || !waitReadable(connection_, deadline)) {
            return false;
        }
        ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        pending_.insert(pending_.end(), chunk, chunk + n);
    }
    return true;
}

// All or nothing: when 4 bytes are asked for and 3 arrive in time, the result is empty and those 3
// remain for the next call.
std::optional<FakeGuest::Bytes> FakeGuest::receive(std::size_t count, Timeout timeout) {
    if (!fill(count, Clock::now() + timeout)) {
        return std::nullopt;
    }
    Bytes result(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
}

FakeGuest::Bytes FakeGuest::receiveSome(Timeout timeout) {
    // The result is not needed: after a timeout pending_ is simply empty, and with bytes already
    // waiting this returns without a read.
    fill(1, Clock::now() + timeout);
    Bytes result;
    result.swap(pending_);
    return result;
}

// Reads and discards whatever the host still sends until its end of stream or a reset shows up.
// Bytes already in pending_ are kept, and connection_ stays open on this side.
bool FakeGuest::waitForHostClose(Timeout timeout) {
    auto deadline = Clock::now() + timeout;
    std::uint8_t chunk[4096];
    for (;;) {
        if (connection_ < 0 || !waitReadable(connection_, deadline)) {
            return false;
        }
        ssize_t n = ::recv(connection_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0 || (n < 0 && errno == ECONNRESET)) {
            return true;
        }
        if (n < 0) {
            return false;
        }
    }
}

void FakeGuest::closeConnection() {
    if (connection_ >= 0) {
        ::close(connection_);
        connection_ = -1;
    }
    pending_.clear();
}

void FakeGuest::resetConnection() {
    if (connection_ >= 0) {
        // Lingering switched on with a time of zero makes close() send a reset instead of the
        // normal end of stream.
        const linger abrupt{1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    }
    closeConnection();
}

// An accepted connection has its own descriptor and goes on working.
void FakeGuest::stopListening() {
    if (listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
    }
}

// A plain sum modulo 65536. 256 bytes of FF give FF00, so a sector of that size never wraps.
std::uint16_t FakeGuest::checksum(std::span<const std::uint8_t> bytes) {
    std::uint16_t sum = 0;
    for (auto b : bytes) {
        sum = static_cast<std::uint16_t>(sum + b);
    }
    return sum;
}

// The sector number goes out as 24 bits, high byte first: 0x012345 becomes 01 23 45, and bits
// above those are dropped.
FakeGuest::Bytes FakeGuest::readExFrame(std::uint8_t drive, std::uint32_t lsn) {
    return {0xD2, drive, static_cast<std::uint8_t>(lsn >> 16), static_cast<std::uint8_t>(lsn >> 8),
            static_cast<std::uint8_t>(lsn)};
}

FakeGuest::Bytes FakeGuest::writeFrame(std::uint8_t drive, std::uint32_t lsn,
                                       std::span<const std::uint8_t> sector) {
    // Five bytes of head, the data, then the checksum, high byte first: a sector of 256 bytes
    // makes a frame of 263, with the sum at 261 and 262.
    Bytes frame(5 + sector.size() + 2);
    frame[0] = 0x57;
    frame[1] = drive;
    frame[2] = static_cast<std::uint8_t>(lsn >> 16);
    frame[3] = static_cast<std::uint8_t>(lsn >> 8);
    frame[4] = static_cast<std::uint8_t>(lsn);
    std::copy(sector.begin(), sector.end(), frame.begin() + 5);
    const std::uint16_t sum = checksum(sector);
    frame[5 + sector.size()] = static_cast<std::uint8_t>(sum >> 8);
    frame[6 + sector.size()] = static_cast<std::uint8_t>(sum);
    return frame;
}

std::optional<std::uint8_t> FakeGuest::writeSector(std::uint8_t drive, std::uint32_t lsn,
                                                   std::span<const std::uint8_t> sector, Timeout timeout) {
    if (!send(writeFrame(drive, lsn, sector))) {
        return std::nullopt;
    }
    // Bytes left in pending_ from an earlier exchange would be taken as the status, so they must
    // be read beforehand.
    const auto status = receive(1, timeout);
    return status ? std::optional((*status)[0]) : std::nullopt;
}

std::optional<FakeGuest::SectorRead> FakeGuest::readSector(std::uint8_t drive, std::uint32_t lsn,
                                                           Timeout timeout) {
    // One deadline covers both receives: if the sector takes 300 ms of a 1000 ms timeout, about
    // 700 ms remain for the status.
    auto deadline = Clock::now() + timeout;
    if (!send(readExFrame(drive, lsn))) {
        return std::nullopt;
    }
    auto sector = receive(256, std::chrono::duration_cast<Timeout>(deadline - Clock::now()));
    if (!sector) {
        return std::nullopt;
    }
    // The guest sends back the sum of what it received, and the host's status byte comes after
    // that.
    std::uint16_t sum = checksum(*sector);
    if (!send({static_cast<std::uint8_t>(sum >> 8), static_cast<std::uint8_t>(sum)})) {
        return std::nullopt;
    }
    auto status = receive(1, std::chrono::duration_cast<Timeout>(deadline - Clock::now()));
    if (!status) {
        return std::nullopt;
    }
    return SectorRead{std::move(*sector), (*status)[0]};
}

std::string FakeGuest::hex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<FakeGuest::Bytes> FakeGuest::parseHex(const std::string& text) {
    std::string digits;
    // Separators are dropped before the digits are paired, so "d 2" and "d2" both give one byte
    // D2. Empty text gives an empty list, while an odd number of digits or a prefix such as 0x
    // gives no result.
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',') {
            continue;
        }
        // The cast matters because isxdigit() is undefined for negative values, which a plain char
        // can hold.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}
