#pragma once

#include <array>
#include <cstdint>
#include <string>

// A random (version 4) UUID, used as the identity of a drive's media.
class TessarineUUID {
public:
    // The nil UUID (all zeros).
    TessarineUUID() = default;
    explicit TessarineUUID(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static TessarineUUID random();

    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }
    // Upper-case canonical text form, 8-4-4-4-12.
    std::string uuidString() const;

    auto operator<=>(const TessarineUUID&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};
