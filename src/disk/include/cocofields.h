#pragma once

#include <cstdint>

// Big-endian fields of OS-9 and Disk BASIC structures: int1..int4 read an unsigned number
// of 1 to 4 bytes, most significant byte first; _int1.._int4 store one likewise.

namespace cocodisk {

inline uint32_t int1(const unsigned char* p) {
    return p[0];
}
inline uint32_t int2(const unsigned char* p) {
    return (uint32_t(p[0]) << 8) | p[1];
}
inline uint32_t int3(const unsigned char* p) {
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
inline uint32_t int4(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void _int1(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value);
}
inline void _int2(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
}
inline void _int3(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value >> 16);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value);
}
inline void _int4(uint32_t value, unsigned char* p) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

} // namespace cocodisk
