#pragma once

#include "disk/include/cocoerror.h"
#include "disk/include/cocopath.h"
#include "disk/include/diskimage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Disk BASIC file system layer: files of a Disk BASIC volume in a disk image.
//
// A volume is 35 tracks of 18 sectors of 256 bytes (161280 bytes) with one flat directory
// of 72 entries on track 17 and space handed out in 68 granules of 9 sectors. A file is
// opened by an image path name (cocopath.h): "disk.dsk,HELLO.BAS"; "hd.img,HELLO.BAS:3"
// names the file on HDB-DOS disk 3 of a raw hard-drive image; "disk.dsk," opens the whole
// disk as one 161280-byte file. Modes: bit 0 read, bit 1 write; creation also takes bit 8
// (0x100) "do not replace". File names are found whatever their letter case.
//
//   cocodisk::DecbPath* path = nullptr;
//   if (int e = cocodisk::_decb_open(&path, "disk.dsk,HELLO.BAS", cocodisk::kDecbRead))
//       return e;                          // 216 not found, 215 bad name or image, ...
//   unsigned char buffer[512];
//   uint32_t count = sizeof buffer;        // in: wanted, out: transferred
//   int e = cocodisk::_decb_read(path, buffer, &count);  // 211 at the end of the file
//   cocodisk::_decb_close(path);           // always frees the path
//
// The granule map is read at open and written back at close of a path opened for writing,
// so close each writing path before opening the next one on the same volume. The open
// file's directory entry is rewritten by every write. No locks inside.

namespace cocodisk {

constexpr int kDecbRead = 0x01;
constexpr int kDecbWrite = 0x02;
constexpr int kDecbDirectory = 0x80; // refused: the volume has no directories to open
constexpr int kDecbNoReplace = 0x100;

constexpr unsigned kDecbTracks = 35;
constexpr unsigned kDecbSectorsPerTrack = 18;
constexpr unsigned kDecbSectorBytes = 256;
constexpr uint64_t kDecbDiskBytes = 161280;
constexpr unsigned kDecbGranules = 68;
constexpr unsigned kDecbSectorsPerGranule = 9;
constexpr unsigned kDecbGranuleBytes = 2304;
constexpr unsigned kDecbDirectoryEntries = 72;
constexpr unsigned kDecbEntryBytes = 32;
constexpr unsigned kDecbDirectoryTrack = 17;
constexpr unsigned kDecbMapSector = 2;        // granule map: track 17 sector 2
constexpr unsigned kDecbFirstEntrySector = 3; // directory: track 17 sectors 3 to 11
constexpr unsigned kDecbMaxChainLinks = 256;

// Granule map values.
constexpr unsigned char kDecbFreeGranule = 0xFF;
constexpr unsigned char kDecbLastGranule = 0xC0; // + sectors used in the last granule

// Directory entry fields.
constexpr size_t kDecbEntryName = 0;      // 8 bytes, space-padded; byte 0: 0x00 deleted, 0xFF never used
constexpr size_t kDecbEntryExtension = 8; // 3 bytes, space-padded
constexpr size_t kDecbEntryType = 11;     // file type
constexpr size_t kDecbEntryAscii = 12;    // 0x00 binary, 0xFF ASCII
constexpr size_t kDecbEntryFirstGranule = 13;
constexpr size_t kDecbEntryLastBytes = 14; // bytes used in the last sector, big-endian

// One open file or whole disk (owned by the caller from open or create until _decb_close).
struct DecbPath {
    int mode = 0;
    std::string imageName;
    std::string fileName;
    uint64_t diskNumber = 0;
    bool hdbdos = false;
    uint64_t extraOffset = 0; // K * 256 of the plus form
    uint64_t base = 0;        // disk number * 161280 + extra offset, in bytes
    unsigned char entry[kDecbEntryBytes] = {};
    unsigned entryIndex = 0; // 0 to 71
    unsigned cursor = 0;     // the next directory entry that _decb_readdir reads
    unsigned char map[kDecbSectorBytes] = {};
    unsigned char mapAsRead[kDecbSectorBytes] = {};
    error_code mapError = 0; // when nonzero the map is all 0xFF and every map operation returns it
    uint32_t position = 0;
    bool wholeDisk = false;
    DiskImage* image = nullptr;
};

// Opening, creating, transfer and closing.
error_code _decb_open(DecbPath** path, const char* name, int mode);
error_code _decb_create(DecbPath** path, const char* name, int mode, int fileType, int asciiFlag);
error_code _decb_read(DecbPath* path, void* buffer, uint32_t* count);
error_code _decb_write(DecbPath* path, const void* buffer, uint32_t* count);
error_code _decb_close(DecbPath* path);

// Name operations on an image path name. _decb_rename_ex also copies the last directory
// entry it read (32 bytes) into `lastEntry` when that is not null.
error_code _decb_rename(const char* name, const char* newName);
error_code _decb_rename_ex(const char* name, const char* newName, unsigned char* lastEntry);
error_code _decb_kill(const char* name);

// The image under a path: open (with the map) and close (writing a changed map back).
error_code _decb_open_image(DecbPath* path);
error_code _decb_load_fat(DecbPath* path);
error_code _decb_close_image(DecbPath* path);

// The directory entry at the cursor (read advances the cursor; after entry 71: 216).
error_code _decb_readdir(DecbPath* path, unsigned char* entry);
error_code _decb_writedir(DecbPath* path, const unsigned char* entry);
error_code _decb_seekdir(DecbPath* path, unsigned index);

// The open file's size (161280 for a whole disk) and its granules in file order.
error_code _decb_gs_size(DecbPath* path, uint32_t* size);
error_code _decb_gs_chain(DecbPath* path, std::vector<unsigned>& granules);

// One sector (track 0-34, sector 1-18) or one granule (9 sectors) of the volume.
error_code _decb_gs_sector(DecbPath* path, unsigned track, unsigned sector, unsigned char* buffer);
error_code _decb_ss_sector(DecbPath* path, unsigned track, unsigned sector, const unsigned char* buffer);
error_code _decb_gs_granule(DecbPath* path, unsigned granule, unsigned char* buffer);
error_code _decb_ss_granule(DecbPath* path, unsigned granule, const unsigned char* buffer);

// One 256-byte unit counted from the disk's base.
error_code _decb_slot_read(DecbPath* path, uint64_t unit, unsigned char* buffer);
error_code _decb_slot_write(DecbPath* path, uint64_t unit, const unsigned char* buffer);

// Whole-disk transfer at the path's position (the read and write of a whole-disk path).
error_code _decb_raw_read(DecbPath* path, void* buffer, uint32_t* count);
error_code _decb_raw_write(DecbPath* path, const void* buffer, uint32_t* count);

// The first free granule in allocation order from `start` (0 to 67): the track pair holding
// it, then alternately the pair one track below and one above, widening. 248 when none.
error_code find_free_granule(const DecbPath* path, unsigned start, unsigned* granule);

} // namespace cocodisk
