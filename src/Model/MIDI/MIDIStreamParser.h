#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Cuts a raw MIDI byte stream into whole messages. Bytes may arrive in any pieces: a message split
// across calls is emitted once, when its last byte arrives. Running status, real-time bytes inside
// other messages and System Exclusive messages are handled as MIDI defines them.
//
// The parser takes no lock; its owner serialises calls.
class MIDIStreamParser {
  public:
    using Message = std::span<const std::uint8_t>;
    // Called with each complete message. It may throw; append() then stops at once and the rest of
    // its input is dropped.
    using Emit = std::function<void(Message)>;

    void append(std::span<const std::uint8_t> bytes, const Emit& emit);
    void reset();

    // Number of data bytes that follow a status byte (0 for single-byte and unknown statuses).
    static std::size_t expectedDataCount(std::uint8_t status);

    std::optional<std::uint8_t> runningStatus() const { return runningStatus_; }
    std::optional<std::uint8_t> pendingStatus() const { return pendingStatus_; }
    const std::vector<std::uint8_t>& pendingData() const { return pendingData_; }
    bool isGatheringSysEx() const { return sysexData_.has_value(); }

  private:
    void appendByte(std::uint8_t byte, const Emit& emit);

    std::optional<std::uint8_t> runningStatus_;
    std::optional<std::uint8_t> pendingStatus_;
    std::vector<std::uint8_t> pendingData_;
    std::optional<std::vector<std::uint8_t>> sysexData_;
};
