#pragma once

// A stand-in for the guest computer in tests and benchmarks: it listens on a loopback TCP port,
// accepts the host's connection (the host is the TCP client) and then speaks the guest's side of
// the byte protocol. Every wait is bounded by a timeout, so a test fails instead of hanging.
// Plain POSIX sockets, no Qt: a test may drive it from a thread of its own while the host runs
// on the Qt event loop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FakeGuest {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout defaultTimeout{5000};

    // Listens on 127.0.0.1 at the given port; port 0 picks a free one (see port()).
    // Throws std::runtime_error when the port cannot be opened.
    explicit FakeGuest(std::uint16_t port = 0);
    ~FakeGuest();
    FakeGuest(const FakeGuest&) = delete;
    FakeGuest& operator=(const FakeGuest&) = delete;

    std::uint16_t port() const { return port_; }

    // Waits for the host to connect. False on timeout.
    bool acceptHost(Timeout timeout = defaultTimeout);
    bool hasHost() const { return connection_ >= 0; }

    // Sends all bytes. False when the connection is gone.
    bool send(std::span<const std::uint8_t> bytes);
    bool send(std::initializer_list<std::uint8_t> bytes) { return send(Bytes(bytes)); }
    bool send(const Bytes& bytes) { return send(std::span<const std::uint8_t>(bytes)); }

    // Exactly count bytes, or nothing when they do not arrive in time or the host closes first.
    std::optional<Bytes> receive(std::size_t count, Timeout timeout = defaultTimeout);
    // Whatever has arrived once at least one byte is there (empty on timeout or close).
    Bytes receiveSome(Timeout timeout = defaultTimeout);
    // True when the host closes the connection within the timeout; bytes received meanwhile are
    // discarded.
    bool waitForHostClose(Timeout timeout = defaultTimeout);

    // Closes the guest's end of the connection (the host sees the stream end).
    void closeConnection();
    // Resets the connection instead of closing it in order (the host's next read fails).
    void resetConnection();
    // Stops listening; later connection attempts of the host are refused.
    void stopListening();

    // The protocol's 16-bit checksum of a sector: the sum of its bytes.
    static std::uint16_t checksum(std::span<const std::uint8_t> bytes);

    // Frames of the guest's common requests.
    static Bytes readExFrame(std::uint8_t drive, std::uint32_t lsn);
    // A sector write: the frame with the 256 bytes and their checksum.
    static Bytes writeFrame(std::uint8_t drive, std::uint32_t lsn, std::span<const std::uint8_t> sector);
    // One whole write exchange: the frame, then the host's status byte (none when it does not
    // arrive in time).
    std::optional<std::uint8_t> writeSector(std::uint8_t drive, std::uint32_t lsn,
                                            std::span<const std::uint8_t> sector,
                                            Timeout timeout = defaultTimeout);

    // One whole read-extended exchange: request, the 256 sector bytes, the guest's checksum of
    // them, and the host's status byte.
    struct SectorRead {
        Bytes sector;
        std::uint8_t status = 0;
    };
    std::optional<SectorRead> readSector(std::uint8_t drive, std::uint32_t lsn,
                                         Timeout timeout = defaultTimeout);

    // Hex text of bytes, "5a 01 ff", for messages.
    static std::string hex(std::span<const std::uint8_t> bytes);
    // Parses hex text such as "5a 01" or "5A01"; nothing when it is not whole bytes of hex.
    static std::optional<Bytes> parseHex(const std::string& text);

  private:
    bool fill(std::size_t count, std::chrono::steady_clock::time_point deadline);

    int listener_ = -1;
    int connection_ = -1;
    std::uint16_t port_ = 0;
    Bytes pending_;
};
