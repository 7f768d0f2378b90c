#pragma once

// Pieces shared by the Disk BASIC layer's files.

#include "disk/include/decbpath.h"

#include <cstdint>
#include <vector>

namespace cocodisk::decb {

// Units (256-byte sectors counted from the disk's base) of the fixed places on track 17.
constexpr uint64_t kMapUnit = kDecbDirectoryTrack * kDecbSectorsPerTrack + kDecbMapSector - 1;
constexpr uint64_t kFirstEntryUnit = kDecbDirectoryTrack * kDecbSectorsPerTrack + kDecbFirstEntrySector - 1;

// A new descriptor (1 when memory runs out).
error_code newPath(DecbPath*& path);

// Fills the path from a parsed image path name, opens its image and reads its granule map
// (a map read failure is kept as the map error, not returned).
error_code openParsed(const DecbPathName& parsed, int mode, DecbPath*& path);

// Unit of sector i (0-8) of granule g: granules skip track 17; with an extra offset the
// sectors of a granule lie on every second unit.
uint64_t granuleUnit(const DecbPath* path, unsigned granule, unsigned sector);

// A directory entry is in use unless its first byte marks it deleted (0x00) or never used (0xFF).
bool entryInUse(const unsigned char* entry);

// The name and extension fields of two entries are equal, ignoring ASCII letter case.
bool sameEntryName(const unsigned char* a, const unsigned char* b);

// The granules of the open file's chain; 249 when the chain leaves the 68 granules or runs
// past 256 links (a cycle).
error_code chainOf(const DecbPath* path, std::vector<unsigned>& granules);

// Bytes the file keeps in its last granule, never more than a granule holds.
uint32_t lastGranuleBytes(const DecbPath* path, unsigned lastGranule);

// Rewrites the open file's directory entry at its index.
error_code rewriteEntry(DecbPath* path);

// Deletes the open file: marks its entry deleted and frees its chain in the map (written
// at close). A broken chain is refused with 249 before anything changes.
error_code killOpenFile(DecbPath* path);

} // namespace cocodisk::decb
