#pragma once

#include "Bridge/ByteRange.h"
#include "Bridge/Volume.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Finding the volumes of a raw working image: one OS-9 volume at its start, then HDB-DOS
// Disk BASIC disks of 161280 bytes. Each volume found has passed whole-volume validation.

namespace yarrow {

constexpr uint64_t kDecbDiskBytes = 161280;

// The volumes of a whole working image, the OS-9 volume first, then the Disk BASIC disks by
// increasing offset. Ends the operation with a sentence when the image has incomplete
// sectors, when its OS-9 volume is out of range or invalid, or when nothing was found. Only the
// sectors the volumes' structures lie in are looked at, so a mapped file is read no further.
std::vector<Volume> discover(std::span<const uint8_t> image);

// The part of an OS-9 hard-drive image that the volume of `volumeLength` bytes names as its
// boot file but does not cover (the boot file after the volume's end): empty when the boot
// file is inside the volume or there is none. A boot file that leaves the image or reaches
// back into the volume ends the operation.
std::vector<ByteRange> externalBootRanges(std::span<const uint8_t> image, uint64_t volumeLength);

// The volume whose id equals `id` byte for byte; none ends the operation.
const Volume& selected(const std::vector<Volume>& volumes, const std::string& id);

// True when the disk library recognises the file's bytes as a raw image (no container header).
bool isRawContainer(std::span<const uint8_t> file);

} // namespace yarrow
