#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Numbers stored in files and messages as little-endian bytes, `width` bytes wide (at most 8).
namespace common::littleEndian {

// Appends the low `width` bytes of value to out (a byte vector or a QByteArray).
template <typename Bytes> void append(Bytes& out, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        out.push_back(typename Bytes::value_type(std::uint8_t(value >> (8 * i))));
    }
}

// Writes the low `width` bytes of value at `at`, which the caller has checked lies within out.
inline void put(std::span<std::uint8_t> out, std::size_t at, std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
        out[at + i] = std::uint8_t(value >> (8 * i));
    }
}

// The number of `width` bytes at `at`, which the caller has checked lies within bytes.
inline std::uint64_t read(std::span<const std::uint8_t> bytes, std::size_t at, unsigned width) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= std::uint64_t(bytes[at + i]) << (8 * i);
    }
    return value;
}

} // namespace common::littleEndian
