#pragma once

#include <cstdint>

// The protocol's one-byte status codes.
enum class TessarineProtocolError : std::uint8_t {
    E_NONE = 0,
    E_UNIT = 240, // bad unit: no such drive, leased drive, image changed, outside the HDB-DOS range
    E_CRC = 244,  // checksum mismatch
};
