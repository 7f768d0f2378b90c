/*
 * Makes random version 4 UUIDs and writes them as text; one generator, shared by all callers, sits
 * behind a mutex.
 */
#include "TessarineUUID.h"

#include <mutex>
#include <random>

TessarineUUID TessarineUUID::random() {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::array<std::uint8_t, 16> bytes{};
    {
        std::lock_guard lock(mutex);
        std::uint64_t high = generator();
        std::uint64_t low = generator();
        for (int i = 0; i < 8; ++i) {
            // Most significant byte first: i = 0 shifts by 56, i = 7 by 0.
            bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
            bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
        }
    }
    // The high nibble of byte 6 becomes 4, the version: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // The top two bits become 10, the variant: 0xFF turns into 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return TessarineUUID(bytes);
}

std::string TessarineUUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}
