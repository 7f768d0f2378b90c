/*
 * Computes a 64-bit hash (the XXH64 steps) over bytes that arrive in pieces. add() feeds whole
 * 32-byte stripes to four lanes and keeps the rest in pending_, so stripes fall at the same stream
 * positions however the input is split. value() folds the lanes, the total length and the pending
 * tail together without changing the object, so more bytes may be added afterwards.
 */
#include "common/ContentHash.h"

#include <algorithm>
#include <cstring>

namespace common {

namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t prime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t prime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ull;

// bits must stay within 1..63: a shift by 64 is undefined.
std::uint64_t rotateLeft(std::uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

// memcpy reads at any alignment, in the machine's byte order.
std::uint64_t word64(const std::uint8_t* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint32_t word32(const std::uint8_t* bytes) {
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

std::uint64_t round(std::uint64_t lane, std::uint64_t input) {
    return rotateLeft(lane + input * prime2, 31) * prime1;
}

std::uint64_t merge(std::uint64_t hash, std::uint64_t lane) {
    return (hash ^ round(0, lane)) * prime1 + prime4;
}

// Four independent lanes over 32-byte stripes, so the loop is not one long chain of multiplies.
void stripe(std::uint64_t (&lanes)[4], const std::uint8_t* bytes) {
    for (int lane = 0; lane < 4; ++lane) {
        lanes[lane] = round(lanes[lane], word64(bytes + 8 * lane));
    }
}

} // namespace

// Unsigned arithmetic wraps, so seed - prime1 is well defined for seed 0. pending_ starts unset;
// only its first pendingSize_ bytes are ever read.
ContentHash::ContentHash(std::uint64_t seed)
    : seed_(seed), lanes_{seed + prime1 + prime2, seed + prime2, seed, seed - prime1} {}

void ContentHash::add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) { // an empty span (an empty image) may have no address at all
        return;
    }
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    total_ += left;
    // With 20 bytes pending and 50 added, 12 complete the held stripe, 32 are hashed in place and
    // 6 are left pending.
    if (pendingSize_ > 0) {
        const std::size_t taken = std::min(left, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, at, taken);
        pendingSize_ += taken;
        at += taken;
        left -= taken;
        if (pendingSize_ < sizeof pending_) {
            return;
        }
        stripe(lanes_, pending_);
        pendingSize_ = 0;
    }
    for (; left >= 32; at += 32, left -= 32) {
        stripe(lanes_, at);
    }
    std::memcpy(pending_, at, left);
    pendingSize_ = left;
}

std::uint64_t ContentHash::value() const {
    std::uint64_t hash;
    // The total decides, not pendingSize_: after exactly 32 bytes nothing is pending, yet the
    // lanes hold the data.
    if (total_ >= 32) {
        hash = rotateLeft(lanes_[0], 1) + rotateLeft(lanes_[1], 7) + rotateLeft(lanes_[2], 12) +
               rotateLeft(lanes_[3], 18);
        for (const std::uint64_t lane : lanes_) {
            hash = merge(hash, lane);
        }
    } else {
        hash = seed_ + prime5;
    }
    hash += total_;
    const std::uint8_t* at = pending_;
    std::size_t left = pendingSize_;
    // A 15-byte tail takes one 8-byte step, one 4-byte step and three single bytes.
    for (; left >= 8; at += 8, left -= 8) {
        hash = rotateLeft(hash ^ round(0, word64(at)), 27) * prime1 + prime4;
    }
    if (left >= 4) {
        hash = rotateLeft(hash ^ (std::uint64_t(word32(at)) * prime1), 23) * prime2 + prime3;
        at += 4;
        left -= 4;
    }
    for (; left > 0; ++at, --left) {
        hash = rotateLeft(hash ^ (*at * prime5), 11) * prime1;
    }
    hash ^= hash >> 33;
    hash *= prime2;
    hash ^= hash >> 29;
    hash *= prime3;
    hash ^= hash >> 32;
    return hash;
}

std::uint64_t ContentHash::of(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
    ContentHash hash(seed);
    hash.add(bytes);
    return hash.value();
}

} // namespace common
