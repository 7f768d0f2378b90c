/*
 * Builds disk images in memory for the tests, together with the temporary directories and file
 * access they need. Raw Disk BASIC, OS-9, JVC and VDK images are laid out directly as sectors. DMK
 * and SDF images hold encoded tracks: encodeTrack writes the marks, checksums and gaps of each
 * sector and returns where they landed, and the two builders turn those positions into the pointer
 * tables of their format. The builders keep no state between calls, so the same description gives
 * the same bytes, which dmkDataOffset relies on.
 */
#include "DiskFixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace diskfixtures {

namespace {

// CRC-16 with polynomial 0x1021, high bit first. The running value is passed in and returned, so a
// checksum can continue over separate pieces, such as a data mark and then its data.
uint16_t crc16(const unsigned char* p, size_t n, uint16_t crc) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Stores the low 16 bits with the high byte first, the order OS-9 uses; higher bits are dropped.
void put16be(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put24be(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 16);
    b[at + 1] = uint8_t(v >> 8);
    b[at + 2] = uint8_t(v);
}

// Where a sector landed on an encoded track (offsets from the track's start).
struct Placed {
    size_t idMark = 0;   // the (first copy of the) 0xFE byte
    size_t dataMark = 0; // the (first copy of the) data address mark
    bool mfm = true;
    // How many copies of each byte were stored, so skipping one encoded byte means advancing by
    // this much.
    unsigned stride = 1;
};

// Encodes sectors onto a track from `start`, single-density bytes stored `sdStride` times.
std::vector<Placed> encodeTrack(Bytes& track, size_t start, const std::vector<TrackSector>& sectors,
                                unsigned sdStride) {
    std::vector<Placed> placed;
    size_t pos = start;
    for (const TrackSector& s : sectors) {
        Placed p;
        p.mfm = s.mfm;
        p.stride = s.mfm ? 1 : sdStride;
        // Every byte goes through here, so doubling and the check against the track's end apply
        // everywhere. Sectors that do not fit raise an error instead of being cut short.
        auto emit = [&](unsigned char byte) {
            for (unsigned i = 0; i < p.stride; ++i) {
                if (pos >= track.size())
                    throw std::runtime_error("track overflow");
                track[pos++] = byte;
            }
        };
        // 0xCDB4 is the CRC of the three 0xA1 sync bytes starting from 0xFFFF, so MFM checksums
        // cover the sync without computing it each time. FM has no such bytes and starts at
        // 0xFFFF.
        const uint16_t preset = s.mfm ? 0xCDB4 : 0xFFFF;
        for (int i = 0; i < (s.mfm ? 12 : 6); ++i)
            emit(0x00);
        if (s.mfm)
            for (int i = 0; i < 3; ++i)
                emit(0xA1);
        unsigned char id[5] = {0xFE, uint8_t(s.cylinder), uint8_t(s.side), uint8_t(s.sector),
                               uint8_t(s.sizeCode)};
        uint16_t idCrc = crc16(id, 5, preset);
        // One flipped bit is enough to make the stored checksum wrong while the ID itself stays
        // readable.
        if (s.badIdCrc)
            idCrc ^= 1;
        p.idMark = pos;
        for (unsigned char b : id)
            emit(b);
        emit(uint8_t(idCrc >> 8));
        emit(uint8_t(idCrc));
        // Zero selects the usual gap: 34 bytes in MFM, as 22 of 0x4E and 12 zeros, or 17 in FM, as
        // 11 of 0xFF and 6 zeros.
        const unsigned gap = s.gapAfterId ? s.gapAfterId : (s.mfm ? 34 : 17);
        if (s.mfm) {
            // Written as i + 12 < gap because gap - 12 would wrap for short gaps. A gap of 5 gives
            // no filler and just 5 zeros.
            for (unsigned i = 0; i + 12 < gap; ++i)
                emit(0x4E);
            for (unsigned i = 0; i < 12 && i < gap; ++i)
                emit(0x00);
        } else {
            for (unsigned i = 0; i + 6 < gap; ++i)
                emit(0xFF);
            for (unsigned i = 0; i < 6 && i < gap; ++i)
                emit(0x00);
        }
        // An ID without data leaves dataMark at 0.
        if (!s.noData) {
            if (s.mfm)
                for (int i = 0; i < 3; ++i)
                    emit(0xA1);
            p.dataMark = pos;
            emit(s.mark);
            // The mark is part of the checksum, so the data CRC starts with it and then continues
            // over the data.
            uint16_t crc = crc16(&s.mark, 1, preset);
            crc = crc16(s.data.data(), s.data.size(), crc);
            if (s.badDataCrc)
                crc ^= 1;
            for (unsigned char b : s.data)
                emit(b);
            emit(uint8_t(crc >> 8));
            emit(uint8_t(crc));
        }
        for (int i = 0; i < 24; ++i)
            emit(s.mfm ? 0x4E : 0xFF);
        placed.push_back(p);
    }
    return placed;
}

unsigned dmkSides(const DmkSpec& spec) {
    return spec.singleSided ? 1 : 2;
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/disktest.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a zero
    // byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // The overload taking an error code reports failure without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path) {
    // A file that cannot be opened gives empty bytes, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string& relative) {
    return std::string(TESSARINE_FIXTURES) + "/" + relative;
}

Bytes rawDecbDisk() {
    // 0xFF stands for both a free granule and an unused directory entry, so this fill already
    // makes an empty disk.
    Bytes disk(161280, 0xFF);
    const size_t fat = (17 * 18 + 1) * 256; // track 17 sector 2: 68 free granules, then zeros
    std::memset(&disk[fat + 68], 0x00, 256 - 68);
    return disk;
}

Os9Volume os9Volume(const Os9VolumeSpec& spec) {
    Os9Volume volume;
    const uint32_t spc = spec.sectorsPerCluster;
    Bytes& b = volume.bytes;
    b.assign(size_t(spec.totalSectors) * 256, 0x00);
    // Rounded up, so a partial last cluster still gets a bit.
    const uint32_t clusters = (spec.totalSectors + spc - 1) / spc;
    volume.bitmapBytes = (clusters + 7) / 8;
    const uint32_t bitmapSectors = (volume.bitmapBytes + 255) / 256;
    // The root descriptor goes to the first cluster boundary after LSN 0 and the bitmap. With one
    // bitmap sector and 4 sectors per cluster that is ((1 + 1 + 3) / 4) * 4 = 4.
    const uint32_t rootFd = ((1 + bitmapSectors + spc - 1) / spc) * spc;
    volume.rootDescriptor = rootFd;
    const uint32_t rootData = rootFd + 1;
    // With larger clusters the descriptor and the directory's data share one cluster; with
    // single-sector clusters the data takes the next one.
    const uint32_t used = spc > 1 ? rootFd + spc : rootData + 1; // sectors in use from LSN 0

    // LSN0
    put24be(b, 0, spec.totalSectors);
    b[3] = uint8_t(spec.sectorsPerTrack);
    put16be(b, 4, volume.bitmapBytes);
    put16be(b, 6, spc);
    put24be(b, 8, rootFd);
    b[13] = 0xFF;
    b[16] = spec.formatByte;
    put16be(b, 17, spec.sectorsPerTrack);
    const unsigned char date[5] = {70, 1, 1, 0, 0};
    std::memcpy(&b[26], date, 5);
    for (size_t i = 0; i < spec.name.size() && i < 32; ++i)
        b[31 + i] = uint8_t(spec.name[i]);
    // OS-9 strings end at the character whose high bit is set, so the last one stored gets it,
    // even when the name was cut to 32.
    if (!spec.name.empty())
        b[31 + std::min<size_t>(spec.name.size(), 32) - 1] |= 0x80;
    put16be(b, 72, spec.sectorsPerTrack);
    put16be(b, 74, spec.track0Sectors);
    b[77] = spec.segmentAllocation;

    // Bitmap: clusters in use, and the bits past the last cluster set (they do not exist).
    for (uint32_t c = 0; c < volume.bitmapBytes * 8; ++c)
        if (c * spc < used || c >= clusters)
            b[256 + c / 8] |= uint8_t(0x80 >> (c % 8));

    // Root directory: descriptor, then ".." and "." entries.
    const size_t fd = size_t(rootFd) * 256;
    b[fd] = 0xBF;
    std::memcpy(&b[fd + 3], date, 5);
    b[fd + 8] = 1;
    // Two entries of 32 bytes each, stored in the lowest byte of the four-byte size.
    b[fd + 9 + 3] = 64; // size 64
    std::memcpy(&b[fd + 13], date, 3);
    put24be(b, fd + 16, rootData);
    put16be(b, fd + 19, spc > 1 ? spc - 1 : 1);
    const size_t dir = size_t(rootData) * 256;
    b[dir] = '.';
    b[dir + 1] = '.' | 0x80;
    // The root has no parent, so both entries point at its own descriptor.
    put24be(b, dir + 29, rootFd);
    b[dir + 32] = '.' | 0x80;
    put24be(b, dir + 32 + 29, rootFd);
    return volume;
}

Bytes jvcImage(const Bytes& header, const Bytes& sectorData) {
    Bytes image(header);
    image.insert(image.end(), sectorData.begin(), sectorData.end());
    return image;
}

Bytes vdkImage(unsigned cylinders, unsigned sides, unsigned sectorsPerTrack, bool writeProtected,
               unsigned char fill) {
    Bytes image(12, 0);
    image[0] = 'd';
    image[1] = 'k';
    image[2] = 12;
    image[8] = uint8_t(cylinders);
    image[9] = uint8_t(sides);
    image[10] = writeProtected ? 1 : 0;
    image.resize(12 + size_t(cylinders) * sides * sectorsPerTrack * 256, fill);
    return image;
}

Bytes dmkImage(const DmkSpec& spec) {
    const unsigned sides = dmkSides(spec);
    Bytes image(16, 0);
    image[0] = spec.writeProtected ? 0xFF : 0x00;
    image[1] = uint8_t(spec.cylinders);
    image[2] = uint8_t(spec.trackLength);
    image[3] = uint8_t(spec.trackLength >> 8);
    image[4] = uint8_t(spec.options | (spec.singleSided ? 0x10 : 0));
    // Options with bit 0x40 or 0x80 set make this store FM bytes once; otherwise they are written
    // twice.
    const unsigned sdStride = spec.options > 0x3F ? 1 : 2;
    for (unsigned t = 0; t < spec.cylinders * sides; ++t) {
        // The track length includes the 128-byte pointer table, so encoding starts after it.
        // Tracks without a description keep an all-zero table, meaning no sectors.
        Bytes track(spec.trackLength, 0x4E);
        std::memset(track.data(), 0, 128);
        if (t < spec.tracks.size()) {
            auto placed = encodeTrack(track, 128, spec.tracks[t], sdStride);
            for (size_t i = 0; i < placed.size() && i < 64; ++i) {
                // Bit 15 marks a double-density sector. The pointer counts from the start of the
                // track, table included, and is stored low byte first.
                const uint16_t pointer = uint16_t(placed[i].idMark | (placed[i].mfm ? 0x8000 : 0));
                track[2 * i] = uint8_t(pointer);
                track[2 * i + 1] = uint8_t(pointer >> 8);
            }
        }
        image.insert(image.end(), track.begin(), track.end());
    }
    return image;
}

uint64_t dmkDataOffset(const DmkSpec& spec, unsigned track, unsigned index) {
    // Encodes the track again just to learn its positions. For the first MFM sector of track 0
    // with the usual gap, the mark lies at 187, so the data starts at 16 + 187 + 1 = 204.
    Bytes scratch(spec.trackLength, 0);
    auto placed = encodeTrack(scratch, 128, spec.tracks.at(track), spec.options > 0x3F ? 1 : 2);
    return 16 + uint64_t(track) * spec.trackLength + placed.at(index).dataMark + placed.at(index).stride;
}

Bytes sdfImage(const SdfSpec& spec) {
    Bytes image(512, 0);
    std::memcpy(image.data(), "SDF1", 4);
    image[4] = uint8_t(spec.cylinders);
    image[5] = uint8_t(spec.sides);
    image[6] = spec.writeProtected ? 0xFF : 0x00;
    for (unsigned t = 0; t < spec.cylinders * spec.sides; ++t) {
        // A record has a 256-byte header, with room for 8 + 31 * 8 bytes of sector entries,
        // followed by 6400 bytes of track.
        Bytes record(6656, 0x4E);
        std::memset(record.data(), 0, 256);
        if (t < spec.tracks.size()) {
            const auto& sectors = spec.tracks[t];
            auto placed = encodeTrack(record, 256, sectors, 2);
            record[0] = uint8_t(sectors.size());
            for (size_t i = 0; i < placed.size() && i < 31; ++i) {
                const Placed& p = placed[i];
                // MFM: offsets of the first byte after each mark. FM (doubled): the ID offset
                // names the second copy of the 0xFE mark, the data offset the first data byte.
                uint16_t idOffset = uint16_t(p.mfm ? p.idMark + 1 : p.idMark + 1);
                if (!p.mfm)
                    idOffset |= 0x4000;
                uint16_t dataOffset = sectors[i].noData ? 0 : uint16_t(p.dataMark + p.stride);
                // Replacement offsets come first and flags are added afterwards, so a test can
                // combine both on one sector.
                for (const auto& o : spec.dataOffsetOverrides)
                    if (o.track == t && o.index == i)
                        dataOffset = o.value;
                for (const auto& f : spec.flagOverrides)
                    if (f.track == t && f.index == i)
                        dataOffset |= f.dataFlags;
                unsigned char* r = &record[8 + 8 * i];
                r[0] = uint8_t(idOffset);
                r[1] = uint8_t(idOffset >> 8);
                r[2] = uint8_t(dataOffset);
                r[3] = uint8_t(dataOffset >> 8);
                r[4] = uint8_t(sectors[i].cylinder);
                r[5] = uint8_t(sectors[i].side);
                r[6] = uint8_t(sectors[i].sector);
                r[7] = uint8_t(sectors[i].sizeCode);
            }
        }
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

Bytes sectorPattern(unsigned cylinder, unsigned side, unsigned sector, unsigned size) {
    Bytes data(size);
    for (unsigned i = 0; i < size; ++i)
        data[i] = uint8_t(cylinder * 37 + side * 101 + sector * 13 + i);
    return data;
}

std::vector<TrackSector> standardTrack(unsigned cylinder, unsigned side) {
    std::vector<TrackSector> sectors;
    // Sector numbers start at 1 and follow each other on the track without interleave.
    for (unsigned s = 1; s <= 18; ++s) {
        TrackSector t;
        t.cylinder = cylinder;
        t.side = side;
        t.sector = s;
        t.data = sectorPattern(cylinder, side, s);
        sectors.push_back(t);
    }
    return sectors;
}

} // namespace diskfixtures
