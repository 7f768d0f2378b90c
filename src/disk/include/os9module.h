#pragma once

#include <cstddef>

// The 24-bit CRC of OS-9 memory modules (polynomial 0x800063, MSB first, preset 0xFFFFFF).
// A module stores the ones' complement of the CRC of all bytes before its last three in
// those three bytes, so the CRC over the whole module is 0x800FE3 when it is intact.
//
//   unsigned char acc[3] = {0xFF, 0xFF, 0xFF};
//   bool valid = _os9_crc_compute(module, moduleSize, acc) == 1;

namespace cocodisk {

// Updates the 3-byte accumulator (most significant byte first) over `length` bytes.
// Returns 1 when the accumulator then holds 0x80 0x0F 0xE3, else 0.
int _os9_crc_compute(const unsigned char* bytes, size_t length, unsigned char* accumulator);

} // namespace cocodisk
