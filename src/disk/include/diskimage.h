#pragma once

#include "disk/include/cocoerror.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Disk image containers and sector access: the lowest layer of the disk library.
//
// How to use it:
//
//   cocodisk::DiskImage* image = nullptr;
//   if (int e = cocodisk::_diskimage_open(&image, "/path/disk.dsk", cocodisk::kImageRead |
//   cocodisk::kImageWrite))
//       return e;                                   // 0 or a library error number (cocoerror.h)
//   unsigned char sector[1024];
//   size_t length = sizeof sector;                  // in: capacity, out: the sector's size
//   int e = cocodisk::_diskimage_read_sector(image, cylinder, side, sectorNumber, sector, &length);
//   // e == 243: the data arrived but the container records a CRC error for it
//   e = cocodisk::_diskimage_write_sector(image, cylinder, side, sectorNumber, sector, length);
//   cocodisk::_diskimage_close(image);              // always frees the handle
//
// Raw images: one side, 18 sectors of 256 bytes per track, sectors numbered 1 to 18, so the
// 256-byte unit u is (cylinder u / 18, side 0, sector u % 18 + 1). Writing past the end of a
// raw image grows the file with zero-filled sectors. `_diskimage_identify` only reports the
// container (kFormatRaw and so on) without loading it.
//
// Files are opened without following a symbolic link and must be regular files (a FIFO or
// device is refused with 214 and never blocks). Sector data goes straight to and from the
// file with positioned reads and writes; nothing but the geometry and the sector table is
// cached. The library has no locks: callers serialise all calls on one handle.

namespace cocodisk {

// Open modes.
constexpr int kImageRead = 1;
constexpr int kImageWrite = 2;

// Container formats as identification reports them.
enum ImageFormat : int {
    kFormatUnknown = 0,
    kFormatRaw = 1,
    kFormatJVC = 2,
    kFormatDMK = 3,
    kFormatSDF = 4,
    kFormatVDK = 5,
};

// Flags of a sector entry.
constexpr uint8_t kSectorDeleted = 0x01;     // deleted-data address mark
constexpr uint8_t kSectorCrcError = 0x02;    // the data field's CRC is bad
constexpr uint8_t kSectorMFM = 0x40;         // double density
constexpr uint8_t kSectorOverlapping = 0x80; // the data field runs into another sector's ID field

// One addressable sector of a table container (track containers and JVC with attributes).
struct SectorEntry {
    uint64_t dataOffset = 0;   // file offset of the sector's data
    uint64_t statusOffset = 0; // JVC attribute byte, SDF record bytes 2-3; 0 when none
    uint16_t cylinder = 0;
    uint16_t size = 0; // data bytes
    uint8_t side = 0;
    uint8_t sector = 0; // as recorded in the ID field
    uint8_t mark = 0;   // data address mark 0xF8..0xFB
    uint8_t stride = 1; // 2 when every data byte is stored twice
    uint8_t flags = 0;
};

// What a track loader produces for each sector record of a track.
struct TrackRecord {
    SectorEntry entry;
    bool present = false; // usable ID naming the physical cylinder, with a data field
    bool hasData = false;
    uint64_t idStart = 0; // file offsets of the ID field [idStart, idEnd)
    uint64_t idEnd = 0;
};

// The open image (one per `_diskimage_open`, freed by `_diskimage_close`).
struct DiskImage {
    int fd = -1;
    int mode = 0;
    int format = kFormatUnknown;
    bool writeProtected = false;
    unsigned cylinders = 0;
    unsigned sides = 1;
    uint64_t sectorCount = 0;
    bool linear = false;
    uint64_t dataOffset = 0;
    unsigned sectorSize = 256;
    unsigned sectorsPerTrack = 18;
    unsigned firstSector = 1;
    // raw only: the short first track and the number of whole 256-byte units in the file
    unsigned track0Sectors = 18;
    unsigned missingSectors = 0;
    uint64_t physicalSlots = 0;
    std::vector<SectorEntry> table; // sorted by cylinder, side, sector
};

// The geometry as the file-system layers see it.
struct DiskGeometry {
    int format = kFormatUnknown;
    unsigned cylinders = 0;
    unsigned sides = 0;
    unsigned sectorsPerTrack = 0;
    unsigned sectorSize = 0;
    unsigned firstSector = 0; // table containers: the lowest sector number (0 for an empty table)
    uint64_t sectorCount = 0;
    bool writeProtected = false;
    bool raw = false;
};

error_code _diskimage_open(DiskImage** handle, const char* path, int mode);
error_code _diskimage_close(DiskImage* handle);
error_code _diskimage_identify(const char* path, int* format);
// The same recognition for a caller that holds the file's bytes already: `bytes` are the
// file's first `count` bytes (only the first 16 are looked at; fewer are zero-padded) and
// `length` is the whole file's length. Returns the format value (0 when unknown).
int _diskimage_identify_bytes(const unsigned char* bytes, size_t count, uint64_t length);
error_code _diskimage_query_geometry(const DiskImage* handle, DiskGeometry* geometry);
// `length` in: the buffer's capacity; out: the sector's size (also when the buffer is too small).
error_code _diskimage_read_sector(DiskImage* handle, unsigned cylinder, unsigned side, unsigned sector,
                                  unsigned char* buffer, size_t* length);
error_code _diskimage_write_sector(DiskImage* handle, unsigned cylinder, unsigned side, unsigned sector,
                                   const unsigned char* data, size_t length);

// CRC-16 of track containers: polynomial 0x1021, MSB first, no reflection, no final inversion.
// Preset 0xFFFF for single density, 0xCDB4 (after three 0xA1 sync bytes) for double density.
uint16_t di_crc16(const unsigned char* bytes, size_t length, uint16_t preset);

} // namespace cocodisk
