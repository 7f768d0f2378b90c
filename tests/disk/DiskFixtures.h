#pragma once

// Builders of small disk images for the disk library's tests, laid out byte by byte from
// the container and file-system formats. Everything is deterministic (no clock is read).

#include <cstdint>
#include <string>
#include <vector>

namespace diskfixtures {

using Bytes = std::vector<unsigned char>;

// A private temporary folder, removed with its contents when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);
std::string fixture(const std::string& relative); // a file under the shared fixtures folder

// A blank formatted Disk BASIC disk: 35 tracks of 18 sectors, granule map all free,
// directory unused (0xFF), data 0xFF.
Bytes rawDecbDisk();

// A minimal OS-9 RBF volume: LSN0, the allocation bitmap from LSN 1, the root directory's
// descriptor in the first free cluster and its ".." and "." entries after it.
struct Os9VolumeSpec {
    uint32_t totalSectors = 630; // 35 tracks of 18 sectors
    uint16_t sectorsPerCluster = 1;
    uint16_t sectorsPerTrack = 18;
    uint8_t segmentAllocation = 8; // LSN0 byte 77
    uint16_t track0Sectors = 18;   // LSN0 bytes 74-75
    uint8_t formatByte = 0x02;     // single-sided, double density
    std::string name = "Test Disk";
};
struct Os9Volume {
    Bytes bytes;
    uint32_t rootDescriptor = 0; // LSN of the root directory's descriptor
    uint32_t bitmapBytes = 0;
};
Os9Volume os9Volume(const Os9VolumeSpec& spec = {});

// JVC: `header` bytes followed by `sectorData`.
Bytes jvcImage(const Bytes& header, const Bytes& sectorData);

// VDK: a 12-byte header ("dk", header length 12, cylinders at 8, sides at 9, flags at 10)
// followed by cylinders x sides x sectorsPerTrack sectors of 256 bytes filled with `fill`.
Bytes vdkImage(unsigned cylinders, unsigned sides, unsigned sectorsPerTrack, bool writeProtected,
               unsigned char fill = 0xE5);

// One sector as recorded on a track.
struct TrackSector {
    unsigned cylinder = 0; // as written in the ID field
    unsigned side = 0;
    unsigned sector = 1;
    unsigned sizeCode = 1; // 256 bytes
    bool mfm = true;
    Bytes data; // 128 << sizeCode bytes
    unsigned char mark = 0xFB;
    bool badIdCrc = false;
    bool badDataCrc = false;
    unsigned gapAfterId = 0; // bytes between the ID field's end and the data field's sync/mark;
                             // 0: the usual 34 (double density) or 17 (single density)
    bool noData = false;
};

// DMK: 16-byte header and tracks of `trackLength` bytes; `tracks[c * sides + s]` lists the
// sectors of cylinder c side s. Single-density bytes are stored twice unless the options
// byte says otherwise (above 0x3F).
struct DmkSpec {
    unsigned cylinders = 1;
    bool singleSided = true;
    unsigned trackLength = 6400;
    unsigned char options = 0; // bit 4 (single-sided) is set from `singleSided`
    bool writeProtected = false;
    std::vector<std::vector<TrackSector>> tracks;
};
Bytes dmkImage(const DmkSpec& spec);
// File offset of the first data byte of sector `index` (0-based, list order) on track `track`.
uint64_t dmkDataOffset(const DmkSpec& spec, unsigned track, unsigned index);

// SDF: "SDF1" header of 512 bytes and track records of 6656 bytes: a 256-byte sector table
// then the recorded track. Record offsets are counted from the start of the track record.
struct SdfSpec {
    unsigned cylinders = 1;
    unsigned sides = 1;
    bool writeProtected = false;
    std::vector<std::vector<TrackSector>> tracks;
    // Overrides of a sector record's data offset (track, index, value); for refusal tests.
    struct DataOffsetOverride {
        unsigned track, index;
        uint16_t value;
    };
    std::vector<DataOffsetOverride> dataOffsetOverrides;
    struct FlagOverride {
        unsigned track, index;
        uint16_t dataFlags; // or-ed into the data offset word (bit 14 deleted, bit 15 CRC error)
    };
    std::vector<FlagOverride> flagOverrides;
};
Bytes sdfImage(const SdfSpec& spec);

// 18 double-density sectors numbered 1..18 of a cylinder, each filled with a pattern that
// names its cylinder, side and sector.
std::vector<TrackSector> standardTrack(unsigned cylinder, unsigned side);
Bytes sectorPattern(unsigned cylinder, unsigned side, unsigned sector, unsigned size = 256);

} // namespace diskfixtures
