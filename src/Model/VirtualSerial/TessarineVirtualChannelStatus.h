#pragma once

#include <cstdint>

// The status row of one of the virtual serial channels 1 to 8 that the main window shows. Its
// identity is channel.
struct TessarineVirtualChannelStatus {
    std::uint8_t channel = 0;
    std::int64_t number = 0;
    bool isOpen = false;
    // The guest wrote to the channel lately.
    bool incomingActive = false;
    // The guest read from the channel lately.
    bool outgoingActive = false;
    // Bytes waiting for the guest.
    std::int64_t pendingBytes = 0;
    bool isTCPBacked = false;

    std::uint8_t id() const { return channel; }
    bool operator==(const TessarineVirtualChannelStatus&) const = default;
};
