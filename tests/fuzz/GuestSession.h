#pragma once

// The input format of the engine fuzz target, and a builder for its seeds.
//
// An input is the guest's byte stream followed by a schedule read from the end backwards: for
// each block a length byte (1 to 255; 0 takes every stream byte left) and then a step byte (what
// happens after the block: clock movement and outside events, see GuestStep). When the schedule
// runs out, the rest of the stream is one block. So any byte string is a valid input, and a seed
// made of plain frames plus two zero bytes is one block.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

// Bits 0-1 of a step byte: how far the clock moves after the block.
enum GuestStepClock : std::uint8_t {
    stepNoTime = 0,   // only the posted work runs
    stepShort = 1,    // 20 ms
    stepLamp = 2,     // 200 ms: drive lamps go out
    stepWatchdog = 3, // 600 ms: the transaction watchdog fires
};

// Bits 2-4 of a step byte: an outside event after the block.
enum GuestStepEvent : std::uint8_t {
    eventNone = 0,
    eventDisconnect = 1,   // the transport drops its connection (wire framing reset)
    eventReloadDrive = 2,  // drive 1 is reloaded from its file (new media identity)
    eventToggleHDBDOS = 3, // the HDB-DOS mapping is switched
    eventEjectDrive = 4,   // drive 1 is ejected
    eventToPeer = 5,       // the next block comes from the TCP peer of the newest bridge, not the guest
    eventPeerEnds = 6,     // the newest TCP peer ends its connection
    eventPeerConnects = 7, // a peer connects to the newest TCP listener
};

constexpr std::uint8_t guestStep(GuestStepClock clock, GuestStepEvent event = eventNone) {
    return static_cast<std::uint8_t>(clock | (event << 2));
}

// Builds one input: blocks in order, each with the step that follows it.
class GuestSession {
  public:
    using Bytes = std::vector<std::uint8_t>;

    // Adds a block (cut into pieces of at most 255 bytes; the step follows the last piece).
    GuestSession& block(const Bytes& bytes, std::uint8_t step = 0);
    // Adds each byte as a block of its own.
    GuestSession& bytewise(const Bytes& bytes, std::uint8_t step = 0);
    Bytes input() const;

  private:
    Bytes stream_;
    Bytes schedule_; // length, step, length, step, ... in block order
};

// Reads an input back: the blocks in order with their steps.
class GuestSessionReader {
  public:
    GuestSessionReader(const std::uint8_t* data, std::size_t size) : data_(data), front_(0), back_(size) {}
    bool done() const { return front_ >= back_; }
    // The next block; `step` receives its step byte.
    std::vector<std::uint8_t> next(std::uint8_t& step);

  private:
    std::uint8_t takeBack();
    const std::uint8_t* data_;
    std::size_t front_;
    std::size_t back_;
};

} // namespace fuzzsupport
