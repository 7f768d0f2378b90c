#pragma once

#include "disk/include/cocoerror.h"
#include "disk/include/diskimage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The OS-9 RBF file system layer: files and directories of an OS-9 volume in a disk image.
//
// A path is opened by an image path name (cocopath.h): "image.dsk,CMDS/shell". The text
// "image.dsk," (or "image.dsk,/") opens the root directory; a text ending in "@"
// ("image.dsk,@") opens the whole disk as one file. Modes: bit 0 read, bit 1 write, bit 7
// directory; creation also takes bit 8 (0x100) "do not replace".
//
//   cocodisk::Os9Path* path = nullptr;
//   if (int e = cocodisk::_os9_open(&path, "disk.dsk,Readme", cocodisk::kOs9Read))
//       return e;                          // 216 not found, 214 not accessible, ...
//   unsigned char buffer[512];
//   uint32_t count = sizeof buffer;        // in: wanted, out: transferred
//   int e = cocodisk::_os9_read(path, buffer, &count);   // 211 at the end of the file
//   cocodisk::_os9_close(path);            // always frees the path
//
// Raw descriptor sectors are reached through a whole-disk path: _os9_open(&p, "disk.dsk,@",
// kOs9Write) then _os9_lsn_get / _os9_lsn_put (LSN, byte offset, bytes). The allocation
// bitmap is read at open and written back at close of a path opened for writing, so close
// each writing path before opening the next one on the same volume. No locks inside.

namespace cocodisk {

constexpr int kOs9Read = 0x01;
constexpr int kOs9Write = 0x02;
constexpr int kOs9Directory = 0x80;
constexpr int kOs9NoReplace = 0x100;

// Attribute bits of a file descriptor.
constexpr unsigned char kOs9AttrOwnerRead = 0x01;
constexpr unsigned char kOs9AttrOwnerWrite = 0x02;
constexpr unsigned char kOs9AttrOwnerExec = 0x04;
constexpr unsigned char kOs9AttrPublicRead = 0x08;
constexpr unsigned char kOs9AttrPublicWrite = 0x10;
constexpr unsigned char kOs9AttrPublicExec = 0x20;
constexpr unsigned char kOs9AttrShareable = 0x40;
constexpr unsigned char kOs9AttrDirectory = 0x80;

constexpr size_t kOs9EntrySize = 32;
constexpr int kOs9MaxTreeDepth = 32; // directory levels that a tree delete descends

// Seek origins.
constexpr int kOs9SeekSet = 0;
constexpr int kOs9SeekCur = 1;
constexpr int kOs9SeekEnd = 2; // whole-disk paths only

// One open path (owned by the caller from open or create until _os9_close).
struct Os9Path {
    int mode = 0;
    std::string imageName;
    std::string pathName;
    uint32_t descriptorLsn = 0;
    uint32_t position = 0;
    DiskImage* image = nullptr;
    bool raw = false;
    unsigned char lsn0[256] = {};
    std::vector<unsigned char> bitmap;       // working copy, whole sectors
    std::vector<unsigned char> bitmapAsRead; // unchanged copy
    error_code bitmapError = 0;              // when nonzero every allocation returns it
    unsigned sectorsPerCluster = 1;
    unsigned sectorSize = 256;
    unsigned sectorsPerTrack = 18;
    unsigned track0Sectors = 18;
    unsigned sides = 1;
    unsigned firstSector = 1;
    uint32_t clusterBytes = 256;
    uint32_t bitmapBytes = 0;
    bool wholeDisk = false;
};

// Opening, closing and data transfer.
error_code _os9_open(Os9Path** path, const char* name, int mode);
error_code _os9_close(Os9Path* path);
error_code _os9_read(Os9Path* path, void* buffer, uint32_t* count);
error_code _os9_write(Os9Path* path, const void* buffer, uint32_t* count);
error_code _os9_seek(Os9Path* path, int64_t offset, int whence);

// Raw transfer of `count` bytes from byte `offset` of sector `lsn`, crossing sector boundaries.
error_code _os9_lsn_get(Os9Path* path, uint32_t lsn, uint32_t offset, void* buffer, size_t count);
error_code _os9_lsn_put(Os9Path* path, uint32_t lsn, uint32_t offset, const void* buffer, size_t count);
// The same, returning the number of bytes transferred.
size_t _os9_lsn_read(Os9Path* path, uint32_t lsn, uint32_t offset, void* buffer, size_t count);
size_t _os9_lsn_write(Os9Path* path, uint32_t lsn, uint32_t offset, const void* buffer, size_t count);

// Directory entries (32 bytes at the position; the path needs the directory bit).
error_code _os9_readdir(Os9Path* path, unsigned char* entry);
error_code _os9_writedir(Os9Path* path, const unsigned char* entry);

// Status: size, end of file, and up to 256 bytes of the file descriptor.
error_code _os9_gs_size(Os9Path* path, uint32_t* size);
error_code _os9_gs_eof(Os9Path* path);
error_code _os9_gs_fd(Os9Path* path, size_t count, unsigned char* descriptor);
error_code _os9_ss_fd(Os9Path* path, size_t count, const unsigned char* descriptor);

// Allocation: a new segment (start LSN and sector count) of the segment allocation size, and
// a free cluster numbered 2 or higher for a new descriptor (its first LSN). Both mark the
// clusters in the path's bitmap; 0 or 248 when nothing is free (or the bitmap error).
error_code _os9_getSASSegment(Os9Path* path, uint32_t* lsn, uint32_t* sectors);
error_code _os9_getfreebit(Os9Path* path, uint32_t* lsn);

// Directory edits. Each closes every path it opened before it returns.
error_code _os9_create(Os9Path** path, const char* name, int mode, int attributes);
error_code _os9_makdir(const char* name);
error_code _os9_delete(const char* name);
error_code _os9_delete_directory(const char* name);
error_code _os9_rename(const char* name, const char* newName);
error_code _os9_rename_ex(const char* name, const char* newName, unsigned char* lastEntry);

// Helpers of the edits: open the directory holding the last component (returned in `last`),
// look a name up in a directory (218 when present), free the clusters of a descriptor.
error_code _os9_open_parent_directory(Os9Path** path, const char* name, int mode, std::string& last);
error_code _os9_file_exists(Os9Path* directory, const char* name);
error_code _os9_freefile(Os9Path* directory, uint32_t descriptorLsn);

} // namespace cocodisk
