#pragma once

#include <cstdint>
#include <optional>

// The protocol's one-byte status codes.
enum class TessarineProtocolError : std::uint8_t {
    E_NONE = 0,
    E_UNIT = 240, // bad unit: no such drive, leased drive, image changed, outside the HDB-DOS range
    E_CRC = 244,  // checksum mismatch
};

// The status code of a raw value; nothing for any other value.
inline std::optional<TessarineProtocolError> tessarineProtocolError(std::int64_t rawValue) {
    switch (rawValue) {
    case 0:
        return TessarineProtocolError::E_NONE;
    case 240:
        return TessarineProtocolError::E_UNIT;
    case 244:
        return TessarineProtocolError::E_CRC;
    default:
        return std::nullopt;
    }
}
