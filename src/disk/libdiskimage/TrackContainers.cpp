// DMK and SDF images: whole recorded tracks. Each track becomes track records that the
// sector table turns into addressable sectors.
#include "disk/libdiskimage/Containers.h"

#include "disk/libsys/HostFile.h"

#include <cstring>

namespace cocodisk {

namespace {

constexpr uint16_t kPresetSingleDensity = 0xFFFF;
constexpr uint16_t kPresetDoubleDensity = 0xCDB4;
constexpr unsigned kDmkPointerBytes = 128;
constexpr uint64_t kSdfHeaderBytes = 512;
constexpr unsigned kSdfTrackBytes = 6656;
constexpr unsigned kSdfFieldLimit = 6507; // fields must end before this byte of a track record

// Of these four marks, the DMK loader treats 0xF8 and 0xF9 as deleted data.
bool isDataMark(unsigned char b) {
    return b >= 0xF8 && b <= 0xFB;
}

// CRC-16 of the data address mark and `size` data bytes stored `stride` apart at `data`.
uint16_t dataFieldCrc(unsigned char mark, const unsigned char* data, unsigned size, unsigned stride,
                      uint16_t preset) {
    uint16_t crc = di_crc16(&mark, 1, preset);
    // Feeds one byte at a time, passing the running CRC along, because with stride 2 every second
    // byte is a copy that must not be counted.
    for (unsigned i = 0; i < size; ++i)
        crc = di_crc16(data + size_t(i) * stride, 1, crc);
    return crc;
}

unsigned dmkSides(const unsigned char* header) {
    return (header[4] & 0x10) ? 1 : 2;
}

// Reads one DMK sector record whose ID address mark is at `offset` of the track.
bool readDmkRecord(const std::vector<unsigned char>& track, uint64_t trackFileOffset, unsigned offset,
                   bool mfm, unsigned stride, unsigned cylinder, unsigned side, TrackRecord& record) {
    const size_t length = track.size();
    // False means that there is no ID field here at all. The pointer area at the start of the
    // track cannot hold one, and all seven ID bytes, 14 with stride 2, must fit in the track.
    if (offset < kDmkPointerBytes || offset + 7u * stride > length || track[offset] != 0xFE)
        return false;
    unsigned char id[7];
    for (unsigned i = 0; i < 7; ++i)
        id[i] = track[offset + i * stride];
    const uint16_t preset = mfm ? kPresetDoubleDensity : kPresetSingleDensity;
    // The CRC covers the mark and the four ID bytes after it; the last two bytes hold the stored
    // value, high byte first.
    const bool idGood = di_crc16(id, 5, preset) == uint16_t((id[5] << 8) | id[6]);

    SectorEntry& entry = record.entry;
    // Cylinder and side come from the position of the track in the file, while the sector number
    // and size come from the recorded ID.
    entry.cylinder = uint16_t(cylinder);
    entry.side = uint8_t(side);
    entry.sector = id[3];
    // Only the low two bits count, so the size stays between 128 and 1024 bytes.
    entry.size = uint16_t(128u << (id[4] & 3));
    entry.stride = uint8_t(stride);
    if (mfm)
        entry.flags |= kSectorMFM;
    // The range ends just before idEnd and is kept in file positions, like dataOffset, so that
    // di_table_add_track can compare the two.
    record.idStart = trackFileOffset + offset;
    record.idEnd = record.idStart + 7u * stride;

    // The data address mark follows the ID field within a bounded gap.
    long mark = -1;
    if (mfm) {
        for (unsigned k = 0; k <= 43 && mark < 0; ++k) {
            const size_t p = offset + 7 + k;
            if (p + 3 >= length)
                break;
            // In MFM, three 0xA1 bytes must stand directly before the mark, so a stray byte in the
            // gap with the value of a mark is not taken for one.
            if (track[p] == 0xA1 && track[p + 1] == 0xA1 && track[p + 2] == 0xA1 && isDataMark(track[p + 3]))
                mark = long(p + 3);
        }
    } else {
        for (unsigned k = 0; k <= 30 && mark < 0; ++k) {
            // Steps by the stride to stay on the first copy of each doubled byte.
            const size_t p = offset + 7u * stride + size_t(k) * stride;
            if (p >= length)
                break;
            if (isDataMark(track[p]))
                mark = long(p);
        }
    }
    // The data and its two CRC bytes must end within the track; otherwise the record keeps its ID
    // field but has no data.
    if (mark >= 0 && size_t(mark) + stride + (size_t(entry.size) + 2) * stride <= length) {
        const size_t data = size_t(mark) + stride;
        entry.dataOffset = trackFileOffset + data;
        entry.mark = track[size_t(mark)];
        if (entry.mark == 0xF8 || entry.mark == 0xF9)
            entry.flags |= kSectorDeleted;
        const unsigned char* crcBytes = &track[data + size_t(entry.size) * stride];
        const uint16_t stored = uint16_t((crcBytes[0] << 8) | crcBytes[stride]);
        // A wrong CRC only sets a flag: the sector stays addressable, and reading it returns the
        // data along with crcError.
        if (dataFieldCrc(entry.mark, &track[data], entry.size, stride, preset) != stored)
            entry.flags |= kSectorCrcError;
        record.hasData = true;
    }
    // A damaged ID, a cylinder number that differs from the track's position or a lack of data
    // hides the sector. The record is still returned, so that its ID field is protected from
    // writes to its neighbours.
    record.present = idGood && id[1] == cylinder && record.hasData;
    return true;
}

} // namespace

bool di_dmk_probe(const unsigned char* header, uint64_t length) {
    if (header[0] != 0x00 && header[0] != 0xFF)
        return false;
    if (header[1] == 0)
        return false;
    const unsigned trackLength = le16(header + 2);
    // At least one byte must follow the 128 bytes of pointers.
    if (trackLength < 129 || trackLength > 10560)
        return false;
    if (header[12] || header[13] || header[14] || header[15])
        return false;
    // The header has no signature, so the exact length is the strongest test: tracks of 6400
    // bytes, 35 cylinders and 1 side require 6400 * 35 + 16 = 224016 bytes.
    return length == uint64_t(trackLength) * header[1] * dmkSides(header) + 16;
}

bool di_sdf_probe(const unsigned char* header, uint64_t length) {
    if (std::memcmp(header, "SDF1", 4) != 0)
        return false;
    const unsigned cylinders = header[4];
    const unsigned sides = header[5];
    if (cylinders < 1 || cylinders > 80 || (sides != 1 && sides != 2))
        return false;
    // For 35 cylinders and 1 side this is 35 * 6656 + 512 = 233472 bytes.
    return length == uint64_t(cylinders) * sides * kSdfTrackBytes + kSdfHeaderBytes;
}

// Relies on di_dmk_probe for a track length above 128; the pointer loop reads the first 128 bytes
// of each track without checking.
error_code di_dmk_load(DiskImage* image, const unsigned char* header) {
    const unsigned trackLength = le16(header + 2);
    // True when either of the top two bits is set; single-density bytes are then stored once
    // instead of twice.
    const bool singleDensityOnce = header[4] > 0x3F;
    image->cylinders = header[1];
    image->sides = dmkSides(header);
    image->writeProtected = header[0] == 0xFF;
    image->dataOffset = 16;
    image->linear = false;

    std::vector<unsigned char> track(trackLength);
    std::vector<TrackRecord> records;
    uint64_t trackFileOffset = 16;
    for (unsigned cylinder = 0; cylinder < image->cylinders; ++cylinder) {
        for (unsigned side = 0; side < image->sides; ++side, trackFileOffset += trackLength) {
            if (!sys::readAt(image->fd, trackFileOffset, track.data(), track.size()))
                return err::readError;
            records.clear();
            for (unsigned i = 0; i < 64; ++i) {
                const uint16_t pointer = le16(&track[2 * i]);
                // The first zero pointer ends the list, even if fewer than 64 were read.
                if (pointer == 0)
                    break;
                // The top bit selects MFM and the low 14 bits give the offset in the track: 0x8090
                // is an MFM record at byte 144.
                const bool mfm = (pointer & 0x8000) != 0;
                const unsigned stride = (mfm || singleDensityOnce) ? 1 : 2;
                TrackRecord record;
                if (readDmkRecord(track, trackFileOffset, pointer & 0x3FFF, mfm, stride, cylinder, side,
                                  record))
                    records.push_back(record);
            }
            // Must be called once per track in this loop order, as the table is searched by
            // cylinder, then side, then sector.
            di_table_add_track(image, records);
        }
    }
    image->sectorCount = image->table.size();
    return err::ok;
}

error_code di_sdf_load(DiskImage* image, const unsigned char* header) {
    image->cylinders = header[4];
    image->sides = header[5];
    image->writeProtected = header[6] == 0xFF;
    image->dataOffset = kSdfHeaderBytes;
    image->linear = false;

    std::vector<unsigned char> track(kSdfTrackBytes);
    std::vector<TrackRecord> records;
    uint64_t recordOffset = kSdfHeaderBytes;
    for (unsigned cylinder = 0; cylinder < image->cylinders; ++cylinder) {
        for (unsigned side = 0; side < image->sides; ++side, recordOffset += kSdfTrackBytes) {
            if (!sys::readAt(image->fd, recordOffset, track.data(), track.size()))
                return err::readError;
            records.clear();
            // At 8 bytes each, starting at byte 8, 31 entries end at byte 255, so the cap keeps
            // the reads inside the first 256 bytes of the track record.
            const unsigned count = track[0] > 31 ? 31 : track[0];
            for (unsigned i = 0; i < count; ++i) {
                const unsigned char* raw = &track[8 + 8 * i];
                const uint16_t idWord = le16(raw);
                const unsigned idOffset = idWord & 0x3FFF;
                // The lower limit keeps the byte before the offset, where the mark is expected,
                // behind the entry list.
                if (idOffset < 257 || idOffset > 6505)
                    continue;
                unsigned idStart, idStride;
                // The offset points just behind an ID mark. Two adjacent 0xFE bytes, at the offset
                // and before it or at the two places before it, mean doubled storage; otherwise
                // the field is taken as stored once. The test for 257 keeps the second look from
                // reaching into the entry list.
                if (track[idOffset - 1] == 0xFE && track[idOffset] == 0xFE) {
                    idStart = idOffset - 1;
                    idStride = 2;
                } else if (idOffset != 257 && track[idOffset - 2] == 0xFE) {
                    idStart = idOffset - 2;
                    idStride = 2;
                } else {
                    idStart = idOffset - 1;
                    idStride = 1;
                }
                if (idStart + 7 * idStride > kSdfFieldLimit)
                    continue;

                TrackRecord record;
                SectorEntry& entry = record.entry;
                entry.cylinder = uint16_t(cylinder);
                entry.side = uint8_t(side);
                // Sector number and size are taken from the entry and not from the recorded ID
                // field, whose position is needed just for the overlap test.
                entry.sector = raw[6];
                entry.size = uint16_t(128u << (raw[7] & 3));
                entry.stride = uint8_t(idStride);
                record.idStart = recordOffset + idStart;
                record.idEnd = record.idStart + 7 * idStride;

                const uint16_t dataWord = le16(raw + 2);
                const unsigned dataOffset = dataWord & 0x3FFF;
                if (dataOffset > 256 && dataOffset < kSdfFieldLimit && isDataMark(track[dataOffset - 1])) {
                    const unsigned char mark = track[dataOffset - 1];
                    // Data has its own doubling test, and its result replaces the stride found for
                    // the ID.
                    const bool doubled = dataOffset != 257 && track[dataOffset - 2] == mark;
                    const unsigned stride = doubled ? 2 : 1;
                    // A doubled 256-byte sector takes 516 bytes with its CRC, so its data may
                    // start no later than byte 5991.
                    if (dataOffset + (unsigned(entry.size) + 2) * stride <= kSdfFieldLimit) {
                        entry.dataOffset = recordOffset + dataOffset;
                        // Position of the data word in the file, whose top bit a successful write
                        // clears.
                        entry.statusOffset = recordOffset + 8 + 8 * i + 2;
                        entry.mark = mark;
                        entry.stride = uint8_t(stride);
                        if (!doubled)
                            entry.flags |= kSectorMFM;
                        if (dataWord & 0x4000)
                            entry.flags |= kSectorDeleted;
                        // The error state comes from this bit and not from a computed CRC, so
                        // rewriting the data alone would not remove it.
                        if (dataWord & 0x8000)
                            entry.flags |= kSectorCrcError;
                        record.hasData = true;
                    }
                }
                // Needs usable data, a clear top bit in the ID word and the cylinder number of
                // this track. The record is passed on either way, as its ID field still matters
                // for overlaps.
                record.present = record.hasData && !(idWord & 0x8000) && raw[4] == cylinder;
                records.push_back(record);
            }
            di_table_add_track(image, records);
        }
    }
    image->sectorCount = image->table.size();
    return err::ok;
}

} // namespace cocodisk
