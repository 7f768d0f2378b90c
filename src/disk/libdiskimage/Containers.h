#pragma once

// Internal interface between the image layer and its container probes and loaders.

#include "disk/include/diskimage.h"

#include <cstdint>
#include <vector>

namespace cocodisk {

constexpr size_t kHeaderProbeBytes = 16;

// Recognises the container from the first 16 header bytes (zero-padded) and the file length.
int detect_format(const unsigned char* header, uint64_t length);

bool di_sdf_probe(const unsigned char* header, uint64_t length);
bool di_dmk_probe(const unsigned char* header, uint64_t length);
bool di_vdk_probe(const unsigned char* header, uint64_t length);

// The JVC header as read from a file whose length is not a multiple of 256.
struct JvcLayout {
    unsigned headerLength = 0;
    unsigned sectorsPerTrack = 0;
    unsigned sides = 1;
    unsigned sectorSize = 256;
    unsigned firstSector = 1;
    bool attributes = false;
    unsigned cylinders = 0;
};
bool di_jvc_parse(const unsigned char* header, uint64_t length, JvcLayout& layout);

// Loaders fill the handle (geometry, sector table) from an opened file; 0, 244 or 12.
error_code load_raw(DiskImage* image, uint64_t length);
error_code di_jvc_load(DiskImage* image, const unsigned char* header, uint64_t length);
error_code di_vdk_load(DiskImage* image, const unsigned char* header, uint64_t length);
error_code di_dmk_load(DiskImage* image, const unsigned char* header);
error_code di_sdf_load(DiskImage* image, const unsigned char* header);

// Sets the raw slot counts from the file's number of whole 256-byte units.
void di_raw_set_slots(DiskImage* image, uint64_t units);

// Sector table: appends one entry; adds one track's records (overlap marking, sorting by
// sector number, first of a duplicate sector number wins); finds an entry by address.
void di_table_append(DiskImage* image, const SectorEntry& entry);
void di_table_add_track(DiskImage* image, std::vector<TrackRecord>& records);
SectorEntry* di_table_find(DiskImage* image, unsigned cylinder, unsigned side, unsigned sector);

inline uint16_t le16(const unsigned char* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

} // namespace cocodisk
