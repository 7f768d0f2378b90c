#pragma once

// Small OS-9 and Disk BASIC volumes laid out byte by byte, for the backend's volume tests.
// Each builder makes a valid volume; tests then damage single fields to reach one refusal.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace volumes {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& bytes, size_t offset, uint32_t value);
void put24(Bytes& bytes, size_t offset, uint32_t value);
void put32(Bytes& bytes, size_t offset, uint32_t value);

// An OS-9 RBF volume: LSN0, the allocation bitmap from LSN 1, a root directory, and files and
// directories added one by one, each in whole clusters after the last one used.
class Os9Builder {
  public:
    explicit Os9Builder(uint32_t totalSectors = 630, uint16_t clusterSectors = 1,
                        const std::string& volumeName = "Test Disk");

    uint32_t root() const { return root_; }
    uint32_t total() const { return total_; }
    uint32_t bitmapBytes() const { return bitmapBytes_; }
    Bytes& bytes() { return bytes_; }

    // The first sector of `sectors` sectors in whole fresh clusters, marked in use.
    uint32_t allocate(uint32_t sectors);
    // A file in `directory` with the content in consecutive sectors; returns its descriptor's LSN.
    uint32_t addFile(uint32_t directory, const std::string& name, const Bytes& content,
                     uint8_t attributes = 0x1B);
    // A directory in `parent` with ".." and "." entries and room for sectors x 8 entries;
    // returns its descriptor's LSN.
    uint32_t addDirectory(uint32_t parent, const std::string& name, uint16_t sectors = 4);
    // One more directory entry (the directory's size grows by 32).
    void addEntry(uint32_t directory, const std::string& name, uint32_t descriptor);

    // Fields of a descriptor.
    size_t descriptor(uint32_t lsn) const { return size_t(lsn) * 256; }
    void setSegment(uint32_t descriptor, unsigned index, uint32_t start, uint16_t count);
    void setSize(uint32_t descriptor, uint32_t size);
    void setDate(uint32_t descriptor, uint8_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute);
    uint32_t segmentStart(uint32_t descriptor, unsigned index) const;

    void setInUse(uint32_t sector, bool used);

  private:
    uint32_t entrySize(uint32_t directory) const;

    Bytes bytes_;
    uint32_t total_;
    uint32_t cluster_;
    uint32_t bitmapBytes_;
    uint32_t next_; // first sector of the next free cluster
    uint32_t root_;
};

// A 35-track Disk BASIC disk, optionally followed by whole supplementary tracks, with files
// in consecutive free granules.
class DecbBuilder {
  public:
    static constexpr size_t kGranuleTable = 78592;
    static constexpr size_t kDirectory = 78848;

    explicit DecbBuilder(unsigned supplementaryTracks = 0);

    Bytes& bytes() { return bytes_; }
    // Adds a file named name.extension (space-padded fields) and returns its directory slot.
    unsigned addFile(const std::string& name, const std::string& extension, const Bytes& content,
                     uint8_t fileType = 2, uint8_t ascii = 0);
    size_t entry(unsigned slot) const { return kDirectory + 32 * slot; }
    uint8_t& table(unsigned granule) { return bytes_[kGranuleTable + granule]; }
    static size_t granuleOffset(unsigned granule);

  private:
    Bytes bytes_;
    unsigned nextGranule_ = 0;
    unsigned nextSlot_ = 0;
};

// A 6809 module of `size` bytes named `name` with a correct CRC.
Bytes module6809(const std::string& name, uint16_t size = 32);

} // namespace volumes
