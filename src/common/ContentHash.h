#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace common {

// A fast 64-bit hash of bytes, not a cryptographic one: it tells whether a file still holds the
// bytes it held, and whether a record reached the disk whole. Fed in pieces of any size; the same
// bytes and seed give the same value however they are split. Little-endian machines only (the
// value is stored in files).
class ContentHash {
  public:
    explicit ContentHash(std::uint64_t seed = 0);

    void add(std::span<const std::uint8_t> bytes);
    std::uint64_t value() const;

    static std::uint64_t of(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);

  private:
    std::uint64_t seed_;
    std::uint64_t lanes_[4];
    std::uint8_t pending_[32];
    std::size_t pendingSize_ = 0;
    std::uint64_t total_ = 0;
};

} // namespace common
