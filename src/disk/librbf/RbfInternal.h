#pragma once

// Internal pieces shared by the files of the OS-9 layer.

#include "disk/include/os9path.h"

#include <cstdint>
#include <string>

namespace cocodisk::rbf {

constexpr unsigned kDescriptorBytes = 256;
constexpr unsigned kSegmentCount = 48;
constexpr unsigned kClusterGroup = 2048; // clusters covered by one bitmap sector

// LSN0 fields that move when the "Tarn" signature is present.
bool hasSignature(const unsigned char* lsn0);
uint32_t totalSectors(const Os9Path* path);
uint32_t rootDescriptor(const Os9Path* path);
uint32_t usableClusters(const Os9Path* path);

// One segment entry of a descriptor.
struct Segment {
    uint32_t lsn;
    uint32_t count;
};
Segment segmentAt(const unsigned char* descriptor, unsigned index);
void setSegment(unsigned char* descriptor, unsigned index, Segment segment);
unsigned segmentsInUse(const unsigned char* descriptor);
uint64_t allocatedBytes(const Os9Path* path, const unsigned char* descriptor);

// Bitmap bits of clusters.
bool clusterInUse(const Os9Path* path, uint32_t cluster);
void markCluster(Os9Path* path, uint32_t cluster, bool inUse);

// Sector transfer; `done` receives the bytes moved before any error.
error_code transfer(Os9Path* path, uint32_t lsn, uint64_t offset, unsigned char* buffer, size_t count,
                    bool write, size_t& done);

error_code readDescriptor(Os9Path* path, uint32_t lsn, unsigned char* descriptor);
error_code writeDescriptor(Os9Path* path, uint32_t lsn, const unsigned char* descriptor);

// File transfer at the position without the mode checks (directories use them too).
error_code readAtPosition(Os9Path* path, unsigned char* buffer, uint32_t& count);
error_code writeAtPosition(Os9Path* path, const unsigned char* buffer, uint32_t& count);

// Compares a 29-byte directory entry name (bit 7 cleared) with `name`, ignoring letter case.
bool entryNameIs(const unsigned char* entry, const std::string& name);
std::string entryName(const unsigned char* entry);

} // namespace cocodisk::rbf
