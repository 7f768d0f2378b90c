// Raw, VDK and JVC images: sectors stored one after another, optionally behind a header.
#include "disk/libdiskimage/Containers.h"

#include "disk/include/cocofields.h"
#include "disk/libsys/HostFile.h"

#include <algorithm>
#include <cstring>

namespace cocodisk {

namespace {

constexpr unsigned kRawSectorsPerTrack = 18;

// Reads LSN0 of a raw image and reports a short first track: track-0 sectors T (1 to 17)
// when the volume keeps its first track at 18 slots of which only T are sectors.
unsigned shortFirstTrack(const unsigned char* lsn0, uint64_t units) {
    // With the signature present, both option words sit one byte later, at 73 and 75 instead of 72
    // and 74.
    const bool signature = std::memcmp(lsn0 + 96, "Tarn", 4) == 0;
    const unsigned optionSpt = signature ? int2(lsn0 + 73) : int2(lsn0 + 72);
    const unsigned t0s = signature ? int2(lsn0 + 75) : int2(lsn0 + 74);
    if (signature && int2(lsn0 + 104) >= 2)
        return 0;
    const uint64_t total = int3(lsn0);
    if (int2(lsn0 + 17) != kRawSectorsPerTrack || optionSpt != kRawSectorsPerTrack)
        return 0;
    if (t0s < 1 || t0s > 17)
        return 0;
    // The sectors after the first track must fill whole tracks. With T = 10, a total of 622
    // passes, since 612 is 34 * 18; a total of 620 does not.
    if (total < t0s || (total - t0s) % kRawSectorsPerTrack != 0)
        return 0;
    // The file may hold at most the volume plus its padding, 622 + 8 = 630 slots in that example.
    // A longer file is treated as having a full first track.
    if (units > total + (kRawSectorsPerTrack - t0s))
        return 0;
    // Every refusal above returns 0, which load_raw takes as an ordinary 18-sector first track.
    return t0s;
}

} // namespace

bool di_vdk_probe(const unsigned char* header, uint64_t length) {
    if (header[0] != 'd' || header[1] != 'k')
        return false;
    const unsigned headerLength = le16(header + 2);
    const unsigned cylinders = header[8];
    const unsigned sides = header[9];
    // Requiring more bytes than the header keeps the subtraction below from wrapping, and nonzero
    // cylinders and sides keep the divisor from being zero.
    if (headerLength < 12 || cylinders == 0 || (sides != 1 && sides != 2) || length <= headerLength)
        return false;
    const uint64_t data = length - headerLength;
    const uint64_t perSector = uint64_t(cylinders) * sides * 256;
    // The data must divide evenly into tracks: 161292 bytes with a 12-byte header, 35 cylinders
    // and 1 side leave 161280, and 161280 / 8960 gives 18 sectors per track.
    if (data % perSector != 0)
        return false;
    const uint64_t sectorsPerTrack = data / perSector;
    return sectorsPerTrack > 0 && sectorsPerTrack < 256;
}

// Checks nothing itself and must run after di_vdk_probe has accepted the same header and length;
// the division for the sectors per track relies on it.
error_code di_vdk_load(DiskImage* image, const unsigned char* header, uint64_t length) {
    const unsigned headerLength = le16(header + 2);
    image->linear = true;
    image->cylinders = header[8];
    image->sides = header[9];
    image->sectorSize = 256;
    image->firstSector = 1;
    image->dataOffset = headerLength;
    image->sectorCount = (length - headerLength) / 256;
    image->sectorsPerTrack = unsigned(image->sectorCount / (uint64_t(image->cylinders) * image->sides));
    image->writeProtected = (header[10] & 0x01) != 0;
    return err::ok;
}

// The header is whatever the length leaves over 256, and its size decides which fields exist.
// Absent ones default to 1 side, 256-byte sectors, first sector 1 and no attribute bytes.
bool di_jvc_parse(const unsigned char* header, uint64_t length, JvcLayout& layout) {
    layout = JvcLayout{};
    layout.headerLength = unsigned(length % 256);
    if (layout.headerLength == 0)
        return false;
    const unsigned h = layout.headerLength;
    layout.sectorsPerTrack = header[0];
    layout.sides = h >= 2 ? header[1] : 1;
    const unsigned sizeCode = h >= 3 ? header[2] : 1;
    layout.firstSector = h >= 4 ? header[3] : 1;
    layout.attributes = h >= 5 && header[4] != 0;
    if (layout.sectorsPerTrack == 0 || (layout.sides != 1 && layout.sides != 2) || sizeCode > 3)
        return false;
    // Keeps the highest sector number, first + count - 1, at 255 or below, so it fits the 8-bit
    // sector number of a table entry.
    if (layout.sectorsPerTrack + layout.firstSector < 1 || layout.sectorsPerTrack + layout.firstSector > 256)
        return false;
    // Codes 0 to 3 give 128, 256, 512 and 1024 bytes.
    layout.sectorSize = 128u << sizeCode;
    const uint64_t data = length - h;
    const uint64_t cylinderBytes =
        uint64_t(layout.sectorsPerTrack) * layout.sides * (layout.sectorSize + (layout.attributes ? 1 : 0));
    if (data < cylinderBytes)
        return false;
    // With attribute bytes the data must be whole cylinders. Without them, a partial cylinder at
    // the end is tolerated and dropped by the division below.
    if (layout.attributes && data % cylinderBytes != 0)
        return false;
    layout.cylinders = unsigned(std::min<uint64_t>(data / cylinderBytes, 0xFFFFFFFFu));
    return true;
}

// Parses the header again, since detect_format keeps only the format and not the layout.
error_code di_jvc_load(DiskImage* image, const unsigned char* header, uint64_t length) {
    JvcLayout layout;
    if (!di_jvc_parse(header, length, layout))
        return err::badType;
    image->cylinders = layout.cylinders;
    image->sides = layout.sides;
    image->sectorSize = layout.sectorSize;
    image->sectorsPerTrack = layout.sectorsPerTrack;
    image->firstSector = layout.firstSector;
    image->dataOffset = layout.headerLength;
    // Without attribute bytes the sectors lie evenly spaced, so no table is needed.
    if (!layout.attributes) {
        image->linear = true;
        image->sectorCount = uint64_t(layout.cylinders) * layout.sides * layout.sectorsPerTrack;
        return err::ok;
    }
    // Every sector is preceded by its attribute byte; build the table track by track.
    // Table entries hold 16-bit cylinder numbers, so cylinders past 65535 are not addressable.
    image->cylinders = std::min(layout.cylinders, 65536u);
    const unsigned slot = layout.sectorSize + 1;
    // Reads one track at a time, attribute bytes included: 18 sectors of 256 bytes take 18 * 257 =
    // 4626 bytes.
    std::vector<unsigned char> track(size_t(layout.sectorsPerTrack) * slot);
    uint64_t offset = layout.headerLength;
    for (unsigned cylinder = 0; cylinder < image->cylinders; ++cylinder) {
        for (unsigned side = 0; side < layout.sides; ++side) {
            if (!sys::readAt(image->fd, offset, track.data(), track.size()))
                return err::readError;
            for (unsigned s = 0; s < layout.sectorsPerTrack; ++s) {
                const uint64_t attributeOffset = offset + uint64_t(s) * slot;
                const unsigned char attribute = track[size_t(s) * slot];
                if (attribute & 0x10)
                    continue; // sector absent
                SectorEntry entry;
                entry.dataOffset = attributeOffset + 1;
                // Kept so that _diskimage_write_sector can clear the CRC error bit in the file.
                entry.statusOffset = attributeOffset;
                entry.cylinder = uint16_t(cylinder);
                entry.side = uint8_t(side);
                entry.sector = uint8_t(layout.firstSector + s);
                entry.size = uint16_t(layout.sectorSize);
                entry.mark = (attribute & 0x20) ? 0xF8 : 0xFB;
                entry.stride = 1;
                if (attribute & 0x20)
                    entry.flags |= kSectorDeleted;
                if (attribute & 0x08)
                    entry.flags |= kSectorCrcError;
                // Cylinder, side and sector all rise in these loops, which gives the sorted order
                // that di_table_find needs.
                di_table_append(image, entry);
            }
            offset += track.size();
        }
    }
    // Absent sectors are not counted, so this can be less than cylinders * sides * sectors per
    // track.
    image->sectorCount = image->table.size();
    return err::ok;
}

// Converts file slots to usable sectors. With 10 first-track sectors and 8 missing, 630 slots give
// 622 sectors, 12 slots give 10 because the last two are padding, and 5 slots give 5.
// track0Sectors and missingSectors must be set beforehand.
void di_raw_set_slots(DiskImage* image, uint64_t units) {
    image->physicalSlots = units;
    if (image->missingSectors == 0)
        image->sectorCount = units;
    else if (units >= kRawSectorsPerTrack)
        image->sectorCount = units - image->missingSectors;
    else
        image->sectorCount = std::min<uint64_t>(units, image->track0Sectors);
}

error_code load_raw(DiskImage* image, uint64_t length) {
    image->linear = true;
    image->sides = 1;
    image->sectorSize = 256;
    image->sectorsPerTrack = kRawSectorsPerTrack;
    image->firstSector = 1;
    image->track0Sectors = kRawSectorsPerTrack;
    image->missingSectors = 0;
    image->dataOffset = 0;
    const uint64_t units = length / 256;
    // A file under 256 bytes, even an empty one, has no first sector to inspect and opens as a raw
    // image with no sectors.
    if (length >= 256) {
        unsigned char lsn0[256];
        if (!sys::readAt(image->fd, 0, lsn0, sizeof lsn0))
            return err::readError;
        if (const unsigned t0s = shortFirstTrack(lsn0, units)) {
            image->track0Sectors = t0s;
            image->missingSectors = kRawSectorsPerTrack - t0s;
        }
    }
    di_raw_set_slots(image, units);
    // Rounds up, so 20 slots count as 2 cylinders. Padding slots are included because they take up
    // space in the first track.
    image->cylinders =
        unsigned(std::min<uint64_t>((units + kRawSectorsPerTrack - 1) / kRawSectorsPerTrack, 0xFFFFFFFFu));
    return err::ok;
}

} // namespace cocodisk
