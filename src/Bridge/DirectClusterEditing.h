#pragma once

#include "Bridge/BackendClock.h"
#include "Bridge/Image.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Edits of an OS-9 volume made directly on its bytes in memory, without the disk library: on
// volumes whose clusters span several sectors (the library allocates single sectors there),
// and for every move of files between directories. Each operation starts from a validated
// Image, allocates whole clusters, keeps the allocation bitmap, segment lists and directory
// files consistent, and ends the operation with a sentence rather than make a doubtful change.
// Nothing here writes a file: the caller validates the new bytes and writes them back.

namespace yarrow {

// Makes a file (the data) or a directory (".." and ".") named `name` in `directory` of the
// volume `bytes` (those of `image`, taken or copied) and returns them changed. An existing entry of that name
// is refused, unless it is a file and `replace` is set: then it is removed first, so the new file may reuse
// its clusters and slot. The new descriptor is dated `now`.
VolumeBytes createClusterEntry(VolumeBytes bytes, const Image& image, const Node& directory,
                               const std::string& name, std::span<const uint8_t> data, bool isDirectory,
                               bool replace, const LocalDateTime& now);

// Clears the entry's record in its parent directory and drops its link count; when that was
// the last link, frees the clusters of its descriptor and of all its sectors.
void deleteClusterEntry(VolumeBytes& bytes, const Image& image, const Node& entry);

// The volume byte offset of the 32-byte record that names `entry` in `directory`.
uint64_t findDirectoryEntry(const Image& image, const Node& directory, const Node& entry);

// The volume byte offset of the record at `position` of the directory's content.
uint64_t directoryOffset(const Node& directory, uint64_t position);

// Allocates the lowest free whole cluster above cluster 0 and at or after `fromCluster`, zeroes
// it and returns its first sector. A caller that allocates several clusters in a row, freeing
// none, passes the cluster after the last one it got, so the bitmap is scanned once in all.
uint64_t allocateCluster(VolumeBytes& bytes, uint64_t fromCluster = 1);

// Adds the run of `count` sectors from `first` to the node's descriptor (growing its last
// segment when the run continues it within one cluster group) and to its `sectors`.
void appendSegment(VolumeBytes& bytes, Node& node, uint64_t first, uint64_t count);

// Adds one zeroed cluster to a directory (right after its last segment when that is free).
void growDirectory(VolumeBytes& bytes, Node& directory);

// A directory record: the name with bit 7 on its last byte, and the descriptor sector.
std::array<uint8_t, 32> directoryEntry(const std::string& name, uint64_t descriptorSector);

// Stores `value` big-endian in `width` bytes at `offset`.
void putBigEndian(VolumeBytes& bytes, uint64_t offset, unsigned width, uint64_t value);

// Sets or clears the allocation bit of the cluster holding `sector`.
void markCluster(VolumeBytes& bytes, uint64_t sector, bool inUse);

} // namespace yarrow
