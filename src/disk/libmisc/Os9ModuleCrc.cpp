/*
 * Runs bytes through a 24-bit CRC kept high byte first in the caller's accumulator, so calls can
 * be chained, and returns 1 when the result is 0x800FE3.
 */
#include "disk/include/os9module.h"

#include <cstdint>

namespace cocodisk {

int _os9_crc_compute(const unsigned char* bytes, size_t length, unsigned char* accumulator) {
    uint32_t crc = (uint32_t(accumulator[0]) << 16) | (uint32_t(accumulator[1]) << 8) | accumulator[2];
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t(bytes[i]) << 16;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // The bit shifted out sits in bit 24; the mask below removes it.
            if (crc & 0x1000000u)
                crc ^= 0x800063u;
            crc &= 0xFFFFFFu;
        }
    }
    accumulator[0] = static_cast<unsigned char>(crc >> 16);
    accumulator[1] = static_cast<unsigned char>(crc >> 8);
    accumulator[2] = static_cast<unsigned char>(crc);
    return crc == 0x800FE3u ? 1 : 0;
}

} // namespace cocodisk
