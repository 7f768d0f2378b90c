#pragma once

#include <cstdint>
#include <string>

// One of the guest's /Z screen windows, reached on the channels 0x81 to 0x8F. Its identity is
// channel. Its text is a stream of its own (VirtualSerialChannels::virtualWindowText), so that output
// does not copy or republish the window list.
struct TessarineVirtualWindow {
    std::uint8_t channel = 0;
    // "/Z1" to "/Z15".
    std::string title;
    bool isOpen = false;

    std::uint8_t id() const { return channel; }
    // 1 to 15.
    std::int64_t displayNumber() const { return static_cast<std::int64_t>(channel) - 0x80; }
    bool operator==(const TessarineVirtualWindow&) const = default;
};
