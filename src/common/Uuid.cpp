/*
 * Builds version 4 UUIDs from two 64-bit words of one shared generator and formats them as text.
 */
#include "common/Uuid.h"

#include <mutex>
#include <random>

namespace common {

namespace {

// One generator for the process, seeded from the system's entropy source.
std::uint64_t nextRandomWord() {
    static std::mutex lock;
    static std::mt19937_64 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    // Each draw changes the generator's state, so threads must take turns.
    std::lock_guard guard(lock);
    return generator();
}

} // namespace

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    for (int half = 0; half < 2; ++half) {
        std::uint64_t word = nextRandomWord();
        for (int i = 0; i < 8; ++i) {
            // Lowest byte first: half 1 with i 2 puts bits 16 to 23 of the second word in
            // bytes[10].
            bytes[half * 8 + i] = static_cast<std::uint8_t>(word >> (i * 8));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    // Keeps the low six bits: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // The 32 digits and these four dashes fill the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

} // namespace common
