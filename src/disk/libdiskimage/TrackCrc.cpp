/*
 * Computes a 16-bit CRC bit by bit, high bit first; passing one result as the next preset
 * continues a run.
 */
#include "disk/include/diskimage.h"

namespace cocodisk {

uint16_t di_crc16(const unsigned char* bytes, size_t length, uint16_t preset) {
    uint16_t crc = preset;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint16_t(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

} // namespace cocodisk
