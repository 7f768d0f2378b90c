// Opening and closing OS-9 paths, sector addressing and raw sector transfer.
#include "disk/librbf/RbfInternal.h"

#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

namespace cocodisk {

namespace rbf {

namespace {

// The largest image sector handled here. readBlock passes it as the capacity of the caller's
// buffer, and transfer refuses to write a sector that exceeds it.
constexpr size_t kSectorBuffer = 1024;

// Where the bytes at `byteOffset` of sector `lsn` lie in the image.
struct ImageAddress {
    unsigned cylinder = 0, side = 0, sector = 0;
    size_t size = 0; // bytes of that image sector
};

// Turns a sector number and a byte offset inside that sector into an image address. It touches no
// image data and fills `where` completely only when it returns ok.
error_code locate(const Os9Path* path, uint64_t lsn, uint64_t byteOffset, ImageAddress& where) {
    if (path->raw) {
        // Raw images hold 18 units of 256 bytes per track whatever the volume's sector size.
        uint64_t l = lsn;
        // Track 0 may hold fewer sectors than the others, but a raw image still has a full track
        // there, so the gap is skipped. With 10 sectors on track 0, 18 per track and 256-byte
        // sectors, LSN 10 becomes unit 18, which is cylinder 1, sector 1.
        if (l >= path->track0Sectors && path->sectorsPerTrack > path->track0Sectors)
            l += path->sectorsPerTrack - path->track0Sectors;
        const uint64_t unit = l * (path->sectorSize / 256) + byteOffset / 256;
        // Checked before the narrowing casts below, which would otherwise wrap to a wrong but
        // valid-looking cylinder.
        if (unit / 18 > 0xFFFFFFFFu)
            return err::badSector;
        where.cylinder = unsigned(unit / 18);
        where.side = 0;
        where.sector = unsigned(unit % 18 + 1);
        where.size = 256;
        return err::ok;
    }
    uint64_t track, sector;
    // Tracks alternate between the sides. With 10 sectors on track 0, 18 per track, two sides and
    // first sector 1, LSN 10 is track 1 (cylinder 0, side 1, sector 1) and LSN 28 is track 2
    // (cylinder 1, side 0, sector 1).
    if (lsn < path->track0Sectors) {
        track = 0;
        sector = lsn + path->firstSector;
    } else {
        // Guards the division below. Sectors of track 0 can still be addressed when the volume
        // gives no sectors per track.
        if (path->sectorsPerTrack == 0)
            return err::badSector;
        track = (lsn - path->track0Sectors) / path->sectorsPerTrack + 1;
        sector = (lsn - path->track0Sectors) % path->sectorsPerTrack + path->firstSector;
    }
    const unsigned sides = std::max(1u, path->sides);
    if (track / sides > 0xFFFFFFFFu || sector > 0xFFFFFFFFu)
        return err::badSector;
    where.cylinder = unsigned(track / sides);
    where.side = unsigned(track % sides);
    where.sector = unsigned(sector);
    where.size = path->sectorSize;
    return err::ok;
}

void warnBadCrc(const Os9Path* path, const ImageAddress& where) {
    std::fprintf(stderr, "Warning: bad CRC in cylinder %u side %u sector %u of %s\n", where.cylinder,
                 where.side, where.sector, path->imageName.c_str());
}

// Reads one image sector into `block` (kSectorBuffer bytes).
error_code readBlock(Os9Path* path, const ImageAddress& where, unsigned char* block) {
    size_t length = kSectorBuffer;
    error_code e =
        _diskimage_read_sector(path->image, where.cylinder, where.side, where.sector, block, &length);
    // An address the image layer rejects becomes badSector, the code transfer looks for when a
    // write reaches a raw sector that cannot be read yet.
    if (e == err::badArgument)
        return err::badSector;
    // A bad checksum is only warned about: the data is used as read, provided its length passes
    // the check below.
    if (e == err::crcError) {
        warnBadCrc(path, where);
        e = err::ok;
    }
    if (e)
        return e;
    // An exact match is required, because callers copy byte ranges worked out from where.size.
    return length == where.size ? err::ok : err::badSector;
}

std::string lowered(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which plain
    // char can give for bytes of 128 and above.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// `lsn0` must hold at least 100 bytes. loadLsn0 uses the answer to choose where the sector count
// of track 0 is stored.
bool hasSignature(const unsigned char* lsn0) {
    return std::memcmp(lsn0 + 96, "Tarn", 4) == 0;
}
uint32_t totalSectors(const Os9Path* path) {
    return int3(path->lsn0);
}
uint32_t rootDescriptor(const Os9Path* path) {
    return int3(path->lsn0 + 8);
}

// The smaller of what the sector total and the bitmap can cover. With 630 sectors, one per cluster
// and 79 bitmap bytes, the bitmap has 632 bits but the result is 630. Sectors that do not fill a
// last cluster are dropped.
uint32_t usableClusters(const Os9Path* path) {
    if (path->sectorsPerCluster == 0)
        return 0;
    const uint64_t byTotal = totalSectors(path) / path->sectorsPerCluster;
    const uint64_t byBitmap = uint64_t(path->bitmapBytes) * 8;
    return uint32_t(std::min(byTotal, byBitmap));
}

// Entries are five bytes each from byte 16: a three-byte LSN, then a two-byte sector count. The
// index is not checked and must be below kSegmentCount; entry 47 takes bytes 251 to 255, the end
// of the descriptor.
Segment segmentAt(const unsigned char* descriptor, unsigned index) {
    const unsigned char* p = descriptor + 16 + 5 * index;
    return {int3(p), int2(p + 3)};
}

// Changes the descriptor in memory; the caller must follow with writeDescriptor. The count has to
// fit the two bytes it is given.
void setSegment(unsigned char* descriptor, unsigned index, Segment segment) {
    unsigned char* p = descriptor + 16 + 5 * index;
    _int3(segment.lsn, p);
    _int2(segment.count, p + 3);
}

// A zero LSN ends the list, so entries behind it are not seen. Whoever empties the last segment
// must therefore clear its LSN as well as its count.
unsigned segmentsInUse(const unsigned char* descriptor) {
    unsigned k = 0;
    while (k < kSegmentCount && segmentAt(descriptor, k).lsn != 0)
        ++k;
    return k;
}

uint64_t allocatedBytes(const Os9Path* path, const unsigned char* descriptor) {
    uint64_t total = 0;
    const unsigned used = segmentsInUse(descriptor);
    // The product is taken in 64 bits, since 48 segments of up to 65535 sectors can exceed 32
    // bits.
    for (unsigned i = 0; i < used; ++i)
        total += uint64_t(segmentAt(descriptor, i).count) * path->sectorSize;
    return total;
}

bool clusterInUse(const Os9Path* path, uint32_t cluster) {
    const size_t byte = cluster / 8;
    // Clusters beyond the bitmap count as taken, so a search for free space cannot pick one.
    if (byte >= path->bitmap.size())
        return true;
    // The highest bit of a byte stands for its lowest cluster: cluster 10 is byte 1, mask 0x20.
    return (path->bitmap[byte] & (0x80 >> (cluster % 8))) != 0;
}

// Changes the bitmap in memory; _os9_close compares it with the copy from the open and writes it
// back. Clusters beyond the bitmap are ignored.
void markCluster(Os9Path* path, uint32_t cluster, bool inUse) {
    const size_t byte = cluster / 8;
    if (byte >= path->bitmap.size())
        return;
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (cluster % 8));
    if (inUse)
        path->bitmap[byte] |= bit;
    else
        path->bitmap[byte] = static_cast<unsigned char>(path->bitmap[byte] & ~bit);
}

// Works on a linear byte position, so `offset` may exceed one sector and a request may span
// several. With 256-byte sectors, LSN 2, offset 250 and count 10 start at byte 762: six bytes come
// from LSN 2 and four from LSN 3. Each round handles the part that lies in one image sector.
error_code transfer(Os9Path* path, uint32_t lsn, uint64_t offset, unsigned char* buffer, size_t count,
                    bool write, size_t& done) {
    done = 0;
    if (!path || !path->image || (!buffer && count > 0))
        return err::badArgument;
    const uint64_t sectorSize = path->sectorSize;
    const uint64_t blockSize = path->raw ? 256 : sectorSize;
    unsigned char block[kSectorBuffer];
    uint64_t position = uint64_t(lsn) * sectorSize + offset;
    while (done < count) {
        const uint64_t sectorLsn = position / sectorSize;
        const uint64_t inSector = position % sectorSize;
        // A raw image is moved in 256-byte blocks even when the volume's sectors are larger. With
        // 512-byte sectors, byte 300 of a sector lies in the block starting at 256, at offset 44.
        const uint64_t blockStart = inSector - inSector % blockSize;
        const size_t inBlock = size_t(inSector - blockStart);
        const size_t piece = size_t(std::min<uint64_t>(count - done, blockSize - inBlock));
        ImageAddress where;
        if (error_code e = locate(path, sectorLsn, blockStart, where))
            return e;
        if (!write) {
            if (error_code e = readBlock(path, where, block))
                return e;
            std::memcpy(buffer + done, block + inBlock, piece);
        } else {
            // A write of a full sector skips readBlock and its length check, so the size must be
            // checked here before copying into `block`.
            if (where.size > kSectorBuffer)
                return err::badSector;
            // A partial write reads the sector first, so the bytes around the piece survive. A
            // full one needs no read.
            if (piece < where.size) {
                error_code e = readBlock(path, where, block);
                if (e == err::badSector && path->raw) {
                    std::memset(block, 0xFF, where.size); // a raw image grows with this sector
                    e = err::ok;
                }
                if (e)
                    return e;
            }
            std::memcpy(block + inBlock, buffer + done, piece);
            error_code e = _diskimage_write_sector(path->image, where.cylinder, where.side, where.sector,
                                                   block, where.size);
            if (e == err::badArgument)
                return err::badSector;
            if (e)
                return e;
        }
        // Advanced only after the piece has succeeded, so on an error `done` leaves out the failed
        // piece.
        done += piece;
        position += piece;
    }
    return err::ok;
}

error_code readDescriptor(Os9Path* path, uint32_t lsn, unsigned char* descriptor) {
    size_t done = 0;
    return transfer(path, lsn, 0, descriptor, kDescriptorBytes, false, done);
}

// The cast is needed because transfer takes one buffer type for both directions; with `write` set
// it only reads from it. When sectors are larger than a descriptor, the rest of the sector is
// kept.
error_code writeDescriptor(Os9Path* path, uint32_t lsn, const unsigned char* descriptor) {
    size_t done = 0;
    return transfer(path, lsn, 0, const_cast<unsigned char*>(descriptor), kDescriptorBytes, true, done);
}

std::string entryName(const unsigned char* entry) {
    return OS9StringToCString(entry, 29);
}

bool entryNameIs(const unsigned char* entry, const std::string& name) {
    return lowered(entryName(entry)) == lowered(name);
}

} // namespace rbf

using namespace rbf;

namespace {

// Cleanup for an open that failed, possibly before there was an image. Unlike _os9_close it writes
// nothing back.
void releasePath(Os9Path* path) {
    if (path->image)
        _diskimage_close(path->image);
    delete path;
}

// Must run before loadLsn0, which needs firstSector. Reading is requested even for write modes,
// because LSN0, the bitmap and partial sector writes all need it.
error_code openImage(Os9Path* path) {
    const int imageMode = kImageRead | ((path->mode & kOs9Write) ? kImageWrite : 0);
    if (error_code e = _diskimage_open(&path->image, path->imageName.c_str(), imageMode))
        return e;
    DiskGeometry geometry;
    if (error_code e = _diskimage_query_geometry(path->image, &geometry))
        return e;
    path->raw = geometry.raw;
    path->sides = std::max(1u, geometry.sides);
    // Raw images count from 1, matching the sector numbers locate builds for them. Others start at
    // 0 only when their geometry says so.
    path->firstSector = (!geometry.raw && geometry.firstSector == 0) ? 0 : 1;
    return err::ok;
}

// Reads through the image layer directly, because transfer depends on the sector size and track
// layout that are set here.
error_code loadLsn0(Os9Path* path) {
    unsigned char block[1024];
    size_t length = sizeof block;
    error_code e = _diskimage_read_sector(path->image, 0, 0, path->firstSector, block, &length);
    if (e == err::crcError) {
        std::fprintf(stderr, "Warning: bad CRC in LSN0 of %s\n", path->imageName.c_str());
        e = err::ok;
    }
    if (e == err::badArgument)
        return err::badSector;
    if (e)
        return e;
    if (length < 256)
        return err::badSector;
    std::memcpy(path->lsn0, block, 256);

    const unsigned char* l = path->lsn0;
    const bool signature = hasSignature(l);
    // Byte 104 counts units of 256 bytes: 2 gives 512, and 0 falls back to 256.
    path->sectorSize = l[104] ? unsigned(l[104]) * 256 : 256;
    path->sectorsPerTrack = int2(l + 17);
    const unsigned storedTrack0 = signature ? int2(l + 75) : int2(l + 74);
    path->track0Sectors = storedTrack0 ? storedTrack0 : path->sectorsPerTrack;
    // A clear bit 0 forces one side, overriding the geometry of the image. When it is set, the
    // side count from openImage stays.
    if ((l[16] & 0x01) == 0)
        path->sides = 1;
    path->sectorsPerCluster = int2(l + 6);
    path->clusterBytes = path->sectorsPerCluster * path->sectorSize;
    path->bitmapBytes = int2(l + 4);
    if (storedTrack0 == 0)
        std::fprintf(stderr, "Warning: T0S is zero. Assuming SPT: %d\n", int(path->sectorsPerTrack));
    return err::ok;
}

// Needs the layout from loadLsn0. A failed read does not fail the open: it is kept in bitmapError,
// so files can still be read, while _os9_close then neither trims nor writes the bitmap.
error_code initBitmap(Os9Path* path) {
    const size_t sectors = (size_t(path->bitmapBytes) + path->sectorSize - 1) / path->sectorSize;
    try {
        // Rounded up to whole sectors, so 79 bytes become 256. The 0xFF fill makes clusters whose
        // bits could not be read look taken.
        path->bitmap.assign(sectors * path->sectorSize, 0xFF);
    } catch (const std::bad_alloc&) {
        return err::noMemory;
    }
    size_t done = 0;
    path->bitmapError = transfer(path, 1, 0, path->bitmap.data(), path->bitmap.size(), false, done);
    // Without a cluster size no cluster can be placed: allocation is refused.
    if (path->bitmapError == 0 && path->sectorsPerCluster == 0)
        path->bitmapError = err::badSector;
    path->bitmapAsRead = path->bitmap;
    return err::ok;
}

// Splits a path inside the volume into its non-empty components ("." when there is none).
std::vector<std::string> components(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t slash = text.find('/', start);
        const size_t end = slash == std::string::npos ? text.size() : slash;
        // Skips the empty parts from leading, doubled or trailing slashes: "a//b/" gives "a" and
        // "b".
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    if (parts.empty())
        parts.push_back(".");
    return parts;
}

// Walks down from the root directory, making each directory the current file of the path while its
// entries are searched. An empty path name looks up "." in the root directory, so that entry has
// to exist there.
error_code resolve(Os9Path* path) {
    uint32_t current = rootDescriptor(path);
    for (const std::string& component : components(path->pathName)) {
        path->descriptorLsn = current;
        path->position = 0;
        // Ends on a match or when the read fails or comes short, so it relies on readAtPosition
        // moving the position forward.
        for (;;) {
            unsigned char entry[kOs9EntrySize];
            uint32_t count = sizeof entry;
            const error_code e = readAtPosition(path, entry, count);
            if (e == err::endOfFile || (e == err::ok && count < sizeof entry))
                return err::notFound;
            if (e)
                return e;
            // Entries whose first byte is zero hold no name and are passed over.
            if (entry[0] != 0 && entryNameIs(entry, component)) {
                current = int3(entry + 29);
                break;
            }
        }
    }
    unsigned char descriptor[kDescriptorBytes];
    if (error_code e = readDescriptor(path, current, descriptor))
        return e;
    const int mode = path->mode;
    const unsigned attributes = descriptor[0];
    // Each requested mode bit must be granted by the attributes, and bit 7 must agree both ways.
    // Mode 3 on attributes 0x01 fails the first test; mode 1 on attributes 0x81 passes it but
    // fails the second. A mode bit outside 0x83 always fails.
    if ((attributes & unsigned(mode) & 0x83u) != unsigned(mode) || (mode & 0x80) != int(attributes & 0x80))
        return err::notAccessible;
    // The search left the path on the last directory, so both fields are set again for the file
    // found.
    path->descriptorLsn = current;
    path->position = 0;
    return err::ok;
}

} // namespace

// The steps build on each other: the geometry locates LSN0, LSN0 gives the layout for reading the
// bitmap, and the lookup needs both. Once the arguments pass, `*out` is null on every failure. The
// caller ends a successful open with _os9_close.
error_code _os9_open(Os9Path** out, const char* name, int mode) {
    if (!out || !name)
        return err::badArgument;
    *out = nullptr;
    Os9Path* path = new (std::nothrow) Os9Path;
    if (!path)
        return err::noMemory;
    // This flag is removed because resolve compares the whole mode with the file's attributes.
    path->mode = mode & ~kOs9NoReplace;
    Os9PathName parts;
    error_code e = SplitOs9PathName(name, parts);
    if (!e) {
        path->imageName = parts.image;
        path->pathName = parts.path;
        path->wholeDisk = parts.wholeDisk;
        e = openImage(path);
    }
    if (!e)
        e = loadLsn0(path);
    if (!e)
        e = initBitmap(path);
    if (!e && !path->wholeDisk)
        e = resolve(path);
    if (e) {
        releasePath(path);
        return e;
    }
    *out = path;
    return err::ok;
}

error_code _os9_lsn_get(Os9Path* path, uint32_t lsn, uint32_t offset, void* buffer, size_t count) {
    size_t done = 0;
    return transfer(path, lsn, offset, static_cast<unsigned char*>(buffer), count, false, done);
}

error_code _os9_lsn_put(Os9Path* path, uint32_t lsn, uint32_t offset, const void* buffer, size_t count) {
    size_t done = 0;
    return transfer(path, lsn, offset, static_cast<unsigned char*>(const_cast<void*>(buffer)), count, true,
                    done);
}

// Returns the bytes moved and drops the error code; _os9_lsn_get reports the error instead.
size_t _os9_lsn_read(Os9Path* path, uint32_t lsn, uint32_t offset, void* buffer, size_t count) {
    size_t done = 0;
    transfer(path, lsn, offset, static_cast<unsigned char*>(buffer), count, false, done);
    return done;
}

size_t _os9_lsn_write(Os9Path* path, uint32_t lsn, uint32_t offset, const void* buffer, size_t count) {
    size_t done = 0;
    transfer(path, lsn, offset, static_cast<unsigned char*>(const_cast<void*>(buffer)), count, true, done);
    return done;
}

error_code _os9_seek(Os9Path* path, int64_t offset, int whence) {
    if (!path)
        return err::badArgument;
    int64_t base;
    switch (whence) {
    case kOs9SeekSet:
        base = 0;
        break;
    case kOs9SeekCur:
        base = path->position;
        break;
    case kOs9SeekEnd:
        // Seeking from the end works for whole-disk paths only; for a file it is refused.
        if (!path->wholeDisk)
            return err::badArgument;
        base = int64_t(totalSectors(path)) * path->sectorSize;
        break;
    default:
        return err::badArgument;
    }
    const int64_t target = base + offset;
    // The position is an unsigned 32-bit value. It is not compared with the file size, so seeking
    // past the end succeeds.
    if (target < 0 || target > int64_t(UINT32_MAX))
        return err::seekError;
    path->position = uint32_t(target);
    return err::ok;
}

error_code _os9_gs_size(Os9Path* path, uint32_t* size) {
    if (!path || !size)
        return err::badArgument;
    // A whole disk has no descriptor, so its size comes from LSN0, capped at the largest 32-bit
    // value. A file's size is read from its descriptor on every call.
    if (path->wholeDisk) {
        *size = uint32_t(std::min<uint64_t>(uint64_t(totalSectors(path)) * path->sectorSize, UINT32_MAX));
        return err::ok;
    }
    unsigned char descriptor[kDescriptorBytes];
    if (error_code e = readDescriptor(path, path->descriptorLsn, descriptor))
        return e;
    *size = int4(descriptor + 9);
    return err::ok;
}

error_code _os9_gs_eof(Os9Path* path) {
    uint32_t size = 0;
    if (error_code e = _os9_gs_size(path, &size))
        return e;
    // A position equal to the size is already the end, so an empty file reports it at once.
    return path->position >= size ? err::endOfFile : err::ok;
}

error_code _os9_gs_fd(Os9Path* path, size_t count, unsigned char* descriptor) {
    if (!path || !descriptor)
        return err::badArgument;
    return _os9_lsn_get(path, path->descriptorLsn, 0, descriptor, std::min<size_t>(count, kDescriptorBytes));
}

// Replaces only the first `count` bytes, at most 256; the partial write in transfer keeps the
// others.
error_code _os9_ss_fd(Os9Path* path, size_t count, const unsigned char* descriptor) {
    if (!path || !descriptor)
        return err::badArgument;
    return _os9_lsn_put(path, path->descriptorLsn, 0, descriptor, std::min<size_t>(count, kDescriptorBytes));
}

error_code _os9_readdir(Os9Path* path, unsigned char* entry) {
    if (!path || !entry)
        return err::badArgument;
    if (!(path->mode & kOs9Directory))
        return err::badMode;
    uint32_t count = kOs9EntrySize;
    const error_code e = readAtPosition(path, entry, count);
    if (e)
        return e;
    // A trailing piece shorter than an entry is reported as the end of the directory.
    return count == kOs9EntrySize ? err::ok : err::endOfFile;
}

error_code _os9_writedir(Os9Path* path, const unsigned char* entry) {
    if (!path || !entry)
        return err::badArgument;
    if (!(path->mode & kOs9Directory))
        return err::badMode;
    uint32_t count = kOs9EntrySize;
    return writeAtPosition(path, entry, count);
}

// Trims and writes the descriptor first, then the bitmap, then closes the image. Later steps run
// even if an earlier one fails, the first error recorded is returned, and a non-null path is
// deleted in every case.
error_code _os9_close(Os9Path* path) {
    if (!path)
        return err::badArgument;
    if (!path->image) {
        delete path;
        return err::ok;
    }
    error_code result = err::ok;
    const bool writing = (path->mode & kOs9Write) != 0;
    if (writing && !path->wholeDisk) {
        unsigned char descriptor[kDescriptorBytes];
        if (readDescriptor(path, path->descriptorLsn, descriptor) == err::ok &&
            !(descriptor[0] & kOs9AttrDirectory)) {
            // Give back whole clusters allocated beyond the end of the file.
            const uint64_t size = int4(descriptor + 9);
            const uint64_t rounded = (size + path->sectorSize - 1) / path->sectorSize * path->sectorSize;
            const uint64_t allocated = allocatedBytes(path, descriptor);
            const unsigned spc = path->sectorsPerCluster;
            // Trimming needs a usable bitmap and at least one whole spare cluster. With 256-byte
            // sectors, two per cluster, a 300-byte file rounds to 512; if 1792 bytes are
            // allocated, (1792 - 512) / 512 gives two clusters to free.
            if (path->bitmapError == 0 && spc > 0 && allocated >= rounded + path->clusterBytes) {
                uint64_t spare = (allocated - rounded) / path->clusterBytes;
                while (spare-- > 0) {
                    const unsigned used = segmentsInUse(descriptor);
                    if (used == 0)
                        break;
                    Segment last = segmentAt(descriptor, used - 1);
                    if (last.count < spc)
                        break; // a partial cluster shares the descriptor's own cluster
                    // Frees the cluster holding the segment's last sector. For LSN 100, count 8
                    // and four sectors per cluster, that is 107 / 4 = 26.
                    markCluster(path, (last.lsn + last.count - 1) / spc, false);
                    last.count -= spc;
                    // The zero LSN takes the entry out of the list, so the next round continues
                    // with the segment before it.
                    if (last.count == 0)
                        last.lsn = 0;
                    setSegment(descriptor, used - 1, last);
                }
            }
            result = writeDescriptor(path, path->descriptorLsn, descriptor);
        }
    }
    // A bitmap that failed to load must not be written, as its 0xFF fill would replace the real
    // one. An unchanged bitmap costs no write.
    if (writing && path->bitmapError == 0 && path->bitmap != path->bitmapAsRead) {
        // Writes bitmapBytes rather than the rounded buffer size, leaving the rest of the last
        // sector to transfer.
        const error_code e = _os9_lsn_put(path, 1, 0, path->bitmap.data(), path->bitmapBytes);
        if (result == err::ok)
            result = e;
    }
    const error_code closed = _diskimage_close(path->image);
    path->image = nullptr;
    delete path;
    return result ? result : closed;
}

} // namespace cocodisk
