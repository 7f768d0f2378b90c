// Opening, identifying and closing images, and sector access by cylinder, side and sector.
#include "disk/libdiskimage/Containers.h"

#include "disk/libsys/HostFile.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <new>
#include <unistd.h>

namespace cocodisk {

namespace {

constexpr uint64_t kRawMaxIndex = 0xFFFFFF; // raw images grow to at most 16777216 sectors

bool isRaw(const DiskImage* image) {
    return image->format == kFormatRaw;
}

// Where a sector lives: a linear index, or an entry of the sector table.
struct SectorPlace {
    uint64_t index = 0;
    // Null means that the place is linear and index holds; the read and write functions test this
    // pointer to choose their path.
    SectorEntry* entry = nullptr;
};

// Succeeds even for an index past the last known sector. The reader turns such an index into
// badSector, while the writer takes it as a request to grow the image, so both compare the index
// with sectorCount themselves.
error_code locateRaw(DiskImage* image, unsigned cylinder, unsigned side, unsigned sector,
                     SectorPlace& place) {
    if (side != 0 || sector < 1 || sector > 18)
        return err::badSector;
    // Cylinder 2, sector 5 gives 2 * 18 + 5 - 1 = 40. Widening the cylinder first keeps the
    // product from wrapping at 32 bits.
    uint64_t index = uint64_t(cylinder) * 18 + sector - 1;
    // With 10 sectors in the first track and 8 missing, cylinder 0 keeps sectors 1 to 10 as
    // indexes 0 to 9, sectors 11 to 18 are refused below, and cylinder 1, sector 1 becomes 18 - 8
    // = 10. Indexes therefore run without a gap over the padding.
    if (image->missingSectors > 0 && index >= image->track0Sectors) {
        if (index <= 17)
            return err::badSector; // a padding slot of the short first track
        index -= image->missingSectors;
    }
    if (index >= image->sectorCount) {
        // Another writer may have grown the file since it was opened.
        const long long length = sys::fileLength(image->fd);
        // The slot count is only raised here; a negative length is ignored and the old count stays
        // in force.
        if (length >= 0 && uint64_t(length) / 256 > image->physicalSlots)
            di_raw_set_slots(image, uint64_t(length) / 256);
    }
    place.index = index;
    return err::ok;
}

error_code locate(DiskImage* image, unsigned cylinder, unsigned side, unsigned sector, SectorPlace& place) {
    if (isRaw(image))
        return locateRaw(image, cylinder, side, sector, place);
    // Linear images compute the position from the geometry. The others search the sector table,
    // because their tracks may lack sectors or number them freely.
    if (image->linear) {
        if (cylinder >= image->cylinders || side >= image->sides || sector < image->firstSector ||
            sector >= image->firstSector + image->sectorsPerTrack)
            return err::badSector;
        // With 18 sectors per track, 2 sides and first sector 1, cylinder 1, side 1, sector 3
        // gives 18 * (1 * 2 + 1) + 3 - 1 = 56.
        place.index = uint64_t(image->sectorsPerTrack) * (uint64_t(cylinder) * image->sides + side) + sector -
                      image->firstSector;
        return err::ok;
    }
    place.entry = di_table_find(image, cylinder, side, sector);
    return place.entry ? err::ok : err::badSector;
}

uint64_t linear_offset(const DiskImage* image, uint64_t index) {
    uint64_t slot = index;
    // Puts back the padding that locateRaw took out: with 10 first-track sectors and 8 missing,
    // index 9 stays in slot 9 and index 10 moves to slot 18, byte 4608.
    if (isRaw(image) && index >= image->track0Sectors)
        slot += image->missingSectors;
    return image->dataOffset + slot * image->sectorSize;
}

// Grows a raw image with zero-filled slots so that `slot` is the next one to write.
error_code raw_extend(DiskImage* image, uint64_t slot) {
    // Asks the file itself and not physicalSlots, so that a file which has grown meanwhile is not
    // cut short by the ftruncate below.
    const long long length = sys::fileLength(image->fd);
    if (length < 0)
        return err::writeError;
    const uint64_t wanted = slot * 256;
    // A trailing partial sector is padded as well: a 1000-byte file extended for slot 5 becomes
    // 1280 bytes. A file that is already long enough is left alone.
    if (uint64_t(length) < wanted && ::ftruncate(image->fd, off_t(wanted)) != 0)
        return errno == ENOSPC ? err::diskFull : err::writeError;
    return err::ok;
}

// Completes the geometry of a track container: sectors per track (the fullest track) and
// the sector size (of the first entry).
void describeTable(DiskImage* image) {
    std::map<std::pair<unsigned, unsigned>, unsigned> perTrack;
    for (const SectorEntry& e : image->table)
        ++perTrack[{e.cylinder, e.side}];
    unsigned most = 0;
    for (const auto& [track, count] : perTrack)
        most = std::max(most, count);
    image->sectorsPerTrack = most;
    // Sizes may differ between sectors of a track container, so this value only describes the
    // image; reads and writes go by the size in each table entry.
    image->sectorSize = image->table.empty() ? 0 : image->table.front().size;
}

// Turns an allocation failure while the sector table is built into an error code, so that
// _diskimage_open can still close the file and free the image.
error_code loadContainer(DiskImage* image, const unsigned char* header, uint64_t length) {
    try {
        switch (image->format) {
        case kFormatRaw:
            return load_raw(image, length);
        case kFormatJVC:
            return di_jvc_load(image, header, length);
        case kFormatVDK:
            return di_vdk_load(image, header, length);
        case kFormatDMK:
            return di_dmk_load(image, header);
        case kFormatSDF:
            return di_sdf_load(image, header);
        default:
            return err::badType;
        }
    } catch (const std::bad_alloc&) {
        return err::tableMemory;
    }
}

// Opens the file and reads its header and length.
error_code open_file(const char* path, bool writable, int& fd, unsigned char* header, uint64_t& length) {
    if (error_code e = sys::openRegularFile(path, writable, fd))
        return e;
    // A file shorter than the probe area leaves zeros behind its last byte, so the probes may look
    // at any header position without knowing how much was read.
    std::fill(header, header + kHeaderProbeBytes, 0);
    const long long got = sys::readUpTo(fd, 0, header, kHeaderProbeBytes);
    // A failed read and a failed length query both end up as -1 and share one cleanup path.
    const long long size = got < 0 ? -1 : sys::fileLength(fd);
    if (size < 0) {
        sys::closeFile(fd);
        fd = -1;
        return err::readError;
    }
    length = uint64_t(size);
    return err::ok;
}

} // namespace

// The order of the tests matters. SDF and DMK demand an exact length and VDK its own header, so
// they come first; a VDK file with a 12-byte header also leaves a remainder of 12 and would
// otherwise reach the JVC parser. Raw takes whatever multiple of 256 is left, even an empty file:
// 161280 bytes are raw, while 161282 leave a 2-byte JVC header to be checked.
int detect_format(const unsigned char* header, uint64_t length) {
    if (di_sdf_probe(header, length))
        return kFormatSDF;
    if (di_dmk_probe(header, length))
        return kFormatDMK;
    if (di_vdk_probe(header, length))
        return kFormatVDK;
    if (length % 256 != 0) {
        JvcLayout layout;
        return di_jvc_parse(header, length, layout) ? kFormatJVC : kFormatUnknown;
    }
    return kFormatRaw;
}

// On success the caller owns the image and must release it with _diskimage_close. Once the
// arguments pass the null check, every failure leaves *handle null.
error_code _diskimage_open(DiskImage** handle, const char* path, int mode) {
    if (!handle || !path)
        return err::badArgument;
    *handle = nullptr;
    if ((mode & (kImageRead | kImageWrite)) == 0)
        return err::badMode;
    int fd = -1;
    unsigned char header[kHeaderProbeBytes];
    uint64_t length = 0;
    if (error_code e = open_file(path, (mode & kImageWrite) != 0, fd, header, length))
        return e;

    DiskImage* image = new (std::nothrow) DiskImage;
    if (!image) {
        sys::closeFile(fd);
        return err::tableMemory;
    }
    image->fd = fd;
    image->mode = mode;
    image->format = detect_format(header, length);
    error_code e = loadContainer(image, header, length);
    // Only DMK and SDF need this step: linear loaders set the geometry themselves, and a JVC image
    // with a sector table takes it from its header.
    if (e == err::ok && !image->linear && image->format != kFormatJVC)
        describeTable(image);
    // The image does not close its file by itself here, so both the descriptor and the object are
    // released by hand.
    if (e != err::ok) {
        sys::closeFile(fd);
        delete image;
        return e;
    }
    *handle = image;
    return err::ok;
}

// The handle is gone after this call even when closing the file fails and writeError is returned,
// so the caller must not try again with it.
error_code _diskimage_close(DiskImage* handle) {
    if (!handle)
        return err::badArgument;
    const bool closed = handle->fd < 0 || sys::closeFile(handle->fd);
    delete handle;
    return closed ? err::ok : err::writeError;
}

// Judges by header and length alone without loading the container. A file of no known format still
// returns ok, with kFormatUnknown in *format.
error_code _diskimage_identify(const char* path, int* format) {
    if (!path || !format)
        return err::badArgument;
    int fd = -1;
    unsigned char header[kHeaderProbeBytes];
    uint64_t length = 0;
    if (error_code e = open_file(path, false, fd, header, length))
        return e;
    *format = detect_format(header, length);
    sys::closeFile(fd);
    return err::ok;
}

// The length is that of the whole file and is independent of count, since the format tests depend
// on it. Null bytes or a short count leave the rest of the header zero.
int _diskimage_identify_bytes(const unsigned char* bytes, size_t count, uint64_t length) {
    unsigned char header[kHeaderProbeBytes] = {};
    for (size_t i = 0; bytes && i < count && i < kHeaderProbeBytes; ++i)
        header[i] = bytes[i];
    return detect_format(header, length);
}

error_code _diskimage_query_geometry(const DiskImage* handle, DiskGeometry* geometry) {
    if (!handle || !geometry)
        return err::badArgument;
    geometry->format = handle->format;
    geometry->cylinders = handle->cylinders;
    geometry->sides = handle->sides;
    geometry->sectorsPerTrack = handle->sectorsPerTrack;
    geometry->sectorSize = handle->sectorSize;
    geometry->firstSector = handle->firstSector;
    // Table images report the lowest sector number found on any track, or 0 for an empty table.
    // The whole table is scanned because the first entry is the lowest of its own track only.
    if (!handle->linear) {
        geometry->firstSector = 0;
        for (size_t i = 0; i < handle->table.size(); ++i)
            geometry->firstSector = i == 0
                                        ? handle->table[i].sector
                                        : std::min<unsigned>(geometry->firstSector, handle->table[i].sector);
    }
    geometry->sectorCount = handle->sectorCount;
    geometry->writeProtected = handle->writeProtected;
    geometry->raw = handle->format == kFormatRaw;
    return err::ok;
}

// On entry *length is the capacity of the buffer, on return the size of the sector. It is set
// before the capacity check, so a caller whose buffer is too small gets badArgument together with
// the size it needs.
error_code _diskimage_read_sector(DiskImage* handle, unsigned cylinder, unsigned side, unsigned sector,
                                  unsigned char* buffer, size_t* length) {
    if (!handle || !buffer || !length)
        return err::badArgument;
    if (!(handle->mode & kImageRead))
        return err::badMode;
    SectorPlace place;
    if (error_code e = locate(handle, cylinder, side, sector, place))
        return e;

    if (!place.entry) {
        // Raw places may lie past the end, because locateRaw leaves this check to its callers.
        if (place.index >= handle->sectorCount)
            return err::badSector;
        const size_t size = handle->sectorSize;
        const size_t capacity = *length;
        *length = size;
        if (size > capacity)
            return err::badArgument;
        if (!sys::readAt(handle->fd, linear_offset(handle, place.index), buffer, size))
            return err::readError;
        return err::ok;
    }

    const SectorEntry& entry = *place.entry;
    const size_t size = entry.size;
    const size_t capacity = *length;
    *length = size;
    if (size > capacity)
        return err::badArgument;
    if (entry.stride == 1) {
        if (!sys::readAt(handle->fd, entry.dataOffset, buffer, size))
            return err::readError;
    } else {
        // Fields stored with stride 2 hold every byte twice: a 256-byte sector is read as 512
        // bytes, of which bytes 0, 2, 4 and so on are kept.
        std::vector<unsigned char> stored(size * entry.stride);
        if (!sys::readAt(handle->fd, entry.dataOffset, stored.data(), stored.size()))
            return err::readError;
        for (size_t i = 0; i < size; ++i)
            buffer[i] = stored[i * entry.stride];
    }
    // The buffer is already filled at this point, so crcError still delivers the data as recorded.
    return (entry.flags & kSectorCrcError) ? err::crcError : err::ok;
}

error_code _diskimage_write_sector(DiskImage* handle, unsigned cylinder, unsigned side, unsigned sector,
                                   const unsigned char* data, size_t length) {
    if (!handle || !data)
        return err::badArgument;
    if (!(handle->mode & kImageWrite))
        return err::badMode;
    if (handle->writeProtected)
        return err::writeProtected;
    SectorPlace place;
    if (error_code e = locate(handle, cylinder, side, sector, place))
        return e;

    if (!place.entry) {
        if (length != handle->sectorSize)
            return err::badArgument;
        const uint64_t index = place.index;
        // Only raw images grow. locateRaw has just compared the file length with the known slots,
        // so sectors added by another writer are normally overwritten in place and do not come
        // here.
        if (index >= handle->sectorCount) {
            if (!isRaw(handle))
                return err::badSector;
            if (index > kRawMaxIndex)
                return err::diskFull;
            // The slot counts the padding of a short first track while the index does not: index
            // 10 behind 10 first-track sectors is slot 18, so the file must reach 4608 bytes
            // before the write.
            const uint64_t slot = linear_offset(handle, index) / 256;
            if (error_code e = raw_extend(handle, slot))
                return e;
            if (!sys::writeAt(handle->fd, linear_offset(handle, index), data, length))
                return errno == ENOSPC ? err::diskFull : err::writeError;
            // The counts change after the write has succeeded, so a failed write does not make the
            // new sector readable through this handle. Skipped sectors below the index now count
            // too and read as zeros where the file was extended.
            handle->physicalSlots = std::max(handle->physicalSlots, slot + 1);
            handle->sectorCount = index + 1;
            return err::ok;
        }
        if (!sys::writeAt(handle->fd, linear_offset(handle, index), data, length))
            return errno == ENOSPC ? err::diskFull : err::writeError;
        return err::ok;
    }

    SectorEntry& entry = *place.entry;
    if (length != entry.size)
        return err::badArgument;
    // The data field of such a sector runs into the ID field of another record on the track, so
    // writing it would destroy that record.
    if (entry.flags & kSectorOverlapping)
        return err::writeError;
    // JVC stores no CRC, just the plain data bytes behind the attribute byte.
    if (handle->format == kFormatJVC) {
        if (!sys::writeAt(handle->fd, entry.dataOffset, data, length))
            return err::writeError;
    } else {
        // The data field as recorded: data then its CRC, each byte repeated `stride` times.
        const uint16_t preset = (entry.flags & kSectorMFM) ? 0xCDB4 : 0xFFFF;
        // The CRC covers the address mark and then the data, starting from the preset for the
        // density. These are the rules the DMK loader checks against, so a rewritten sector loads
        // without a CRC error.
        const uint16_t crc = di_crc16(data, length, di_crc16(&entry.mark, 1, preset));
        std::vector<unsigned char> field;
        // A 256-byte sector with stride 2 takes (256 + 2) * 2 = 516 bytes.
        field.reserve((length + 2) * entry.stride);
        auto put = [&](unsigned char b) { field.insert(field.end(), entry.stride, b); };
        for (size_t i = 0; i < length; ++i)
            put(data[i]);
        put(static_cast<unsigned char>(crc >> 8));
        put(static_cast<unsigned char>(crc));
        if (!sys::writeAt(handle->fd, entry.dataOffset, field.data(), field.size()))
            return err::writeError;
    }
    // The new data is valid, so an old error mark must go, or later reads would go on reporting
    // crcError. DMK records carry no status position, as their loader derives the error from the
    // stored CRC.
    if (entry.flags & kSectorCrcError) {
        if (entry.statusOffset != 0) {
            // JVC: bit 3 of the attribute byte; SDF: bit 7 of the data word's high byte.
            const uint64_t at = handle->format == kFormatJVC ? entry.statusOffset : entry.statusOffset + 1;
            const unsigned char bit = handle->format == kFormatJVC ? 0x08 : 0x80;
            unsigned char status = 0;
            if (!sys::readAt(handle->fd, at, &status, 1))
                return err::writeError;
            // Clears the one bit and writes the rest of the byte back, which keeps other marks
            // such as the one for deleted data.
            status = static_cast<unsigned char>(status & ~bit);
            if (!sys::writeAt(handle->fd, at, &status, 1))
                return err::writeError;
        }
        // Reached only when the file has been updated, so a failure above leaves the error flag
        // set in memory.
        entry.flags = static_cast<uint8_t>(entry.flags & ~kSectorCrcError);
    }
    return err::ok;
}

} // namespace cocodisk
