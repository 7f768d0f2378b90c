// Disk BASIC paths: opening and closing, the granule map, the directory and sector access.
#include "disk/libdecb/DecbInternal.h"

#include "disk/include/cocofields.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace cocodisk {

namespace decb {

namespace {

// The image sector that holds unit `unit` of the volume (counted from the disk's base).
error_code placeUnit(const DecbPath* path, uint64_t unit, unsigned& cylinder, unsigned& sector) {
    // The base moves the unit to the chosen disk within the image. With base 0, unit 307 is
    // cylinder 307 / 18 = 17 and sector 307 % 18 + 1 = 2, as sectors count from 1.
    const uint64_t absolute = path->base / kDecbSectorBytes + unit;
    const uint64_t track = absolute / kDecbSectorsPerTrack;
    // The track is computed in 64 bits and checked before narrowing, so a huge unit cannot be cut
    // down to a valid cylinder.
    if (track > std::numeric_limits<unsigned>::max())
        return err::badSector;
    cylinder = static_cast<unsigned>(track);
    sector = static_cast<unsigned>(absolute % kDecbSectorsPerTrack) + 1;
    return err::ok;
}

bool sameLetters(const std::string& a, const std::string& b) {
    // Equal lengths are required first, since the loop indexes both strings by the size of `a`.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

error_code newPath(DecbPath*& path) {
    path = new (std::nothrow) DecbPath;
    return path ? err::ok : err::noMemory;
}

error_code openParsed(const DecbPathName& parsed, int mode, DecbPath*& path) {
    if (error_code e = newPath(path))
        return e;
    // The "do not replace" bit concerns creation alone, and createOnce tests it in its own
    // argument, so the descriptor does not keep it.
    path->mode = mode & ~kDecbNoReplace;
    path->imageName = parsed.image;
    path->fileName = parsed.file;
    path->diskNumber = parsed.diskNumber;
    path->hdbdos = parsed.hdbdos;
    path->extraOffset = parsed.extraOffset;
    path->wholeDisk = parsed.wholeDisk;
    // No image is open after this failure, so a plain delete is enough, and the caller gets a null
    // path.
    if (error_code e = _decb_open_image(path)) {
        delete path;
        path = nullptr;
        return e;
    }
    // The result is ignored on purpose: it is also stored in path->mapError, which the file
    // operations test. Raw access and directory reads still work without a map.
    _decb_load_fat(path);
    return err::ok;
}

uint64_t granuleUnit(const DecbPath* path, unsigned granule, unsigned sector) {
    // Granules are laid out nine sectors apiece from unit 0. Granule 33 starts at 297, on track
    // 16; granule 34 would start at 306 but moves up by 18 to 324, the first sector of track 18.
    uint64_t unit = uint64_t(granule) * kDecbSectorsPerGranule;
    if (granule >= kDecbGranules / 2)
        unit += kDecbSectorsPerTrack; // track 17 holds no granule
    return unit + (path->extraOffset > 0 ? 2 * sector : sector);
}

bool entryInUse(const unsigned char* entry) {
    return entry[0] != 0x00 && entry[0] != 0xFF;
}

bool sameEntryName(const unsigned char* a, const unsigned char* b) {
    // The 11 bytes are the 8 name and 3 extension characters at the start of an entry, compared in
    // their stored form.
    for (size_t i = 0; i < 11; ++i)
        if (std::tolower(a[i]) != std::tolower(b[i]))
            return false;
    return true;
}

error_code chainOf(const DecbPath* path, std::vector<unsigned>& granules) {
    granules.clear();
    unsigned granule = path->entry[kDecbEntryFirstGranule];
    // Each map byte either names the next granule or, from kDecbLastGranule up, ends the chain.
    // The link limit stops a map whose links form a loop.
    for (;;) {
        // A link outside the 68 granules would reach another disk of a hard-drive image.
        if (granule >= kDecbGranules || granules.size() >= kDecbMaxChainLinks)
            return err::badType;
        granules.push_back(granule);
        const unsigned char next = path->map[granule];
        if (next >= kDecbLastGranule)
            return err::ok;
        granule = next;
    }
}

uint32_t lastGranuleBytes(const DecbPath* path, unsigned lastGranule) {
    // The low six bits of the end mark count the sectors used, and the entry gives the bytes used
    // in the last of them. Three sectors and 88 bytes make 2 * 256 + 88 = 600.
    const uint32_t sectors = path->map[lastGranule] & 0x3F;
    const uint32_t lastBytes = int2(path->entry + kDecbEntryLastBytes);
    const uint32_t bytes = sectors == 0 ? lastBytes : (sectors - 1) * kDecbSectorBytes + lastBytes;
    // Six bits can state up to 63 sectors, so the result is capped at 2304; _decb_read copies that
    // many bytes at most from its granule buffer.
    return bytes < kDecbGranuleBytes ? bytes : kDecbGranuleBytes;
}

error_code rewriteEntry(DecbPath* path) {
    // _decb_writedir writes at the cursor, which directory reads move, so it must first be set to
    // the file's own index.
    if (error_code e = _decb_seekdir(path, path->entryIndex))
        return e;
    return _decb_writedir(path, path->entry);
}

error_code killOpenFile(DecbPath* path) {
    if (path->mapError)
        return path->mapError;
    std::vector<unsigned> chain;
    // The chain is collected before anything is marked, as the links are lost once the map bytes
    // are overwritten.
    if (error_code e = chainOf(path, chain))
        return e;
    path->entry[0] = 0x00;
    // The entry is written before the map is touched. If that fails, the map is unchanged and the
    // granules still count as taken.
    if (error_code e = rewriteEntry(path))
        return e;
    for (unsigned granule : chain)
        path->map[granule] = kDecbFreeGranule;
    return err::ok;
}

} // namespace decb

using namespace decb;

error_code _decb_open_image(DecbPath* path) {
    if (!path)
        return err::badArgument;
    // Read access is requested whatever the mode, because the map and directory have to be read
    // even for a path that only writes.
    const int imageMode = kImageRead | ((path->mode & kDecbWrite) ? kImageWrite : 0);
    if (error_code e = _diskimage_open(&path->image, path->imageName.c_str(), imageMode)) {
        path->image = nullptr;
        // An unsupported image type keeps its own code; other open failures are reported as a bad
        // name.
        return e == err::badType ? err::badType : err::badName;
    }
    // An HDB-DOS disk number selects one of several disks stored back to back, which the base
    // offset below can address only in a raw image.
    if (path->hdbdos && path->image->format != kFormatRaw) {
        _diskimage_close(path->image);
        path->image = nullptr;
        return err::badName;
    }
    // The offset of the chosen disk in bytes: disk 2 with no extra offset starts after two whole
    // disks, at 2 * kDecbDiskBytes.
    path->base = path->diskNumber * kDecbDiskBytes + path->extraOffset;
    return err::ok;
}

error_code _decb_load_fat(DecbPath* path) {
    if (!path)
        return err::badArgument;
    // A whole 256-byte sector is copied, so path->map must be at least that large, although just
    // the first 68 bytes describe granules.
    path->mapError = _decb_slot_read(path, kMapUnit, path->map);
    if (path->mapError)
        std::memset(path->map, 0xFF, sizeof path->map);
    // This snapshot is what the close compares with to decide whether the map changed, and what
    // callers restore to drop their changes.
    std::memcpy(path->mapAsRead, path->map, sizeof path->map);
    return path->mapError;
}

error_code _decb_close_image(DecbPath* path) {
    if (!path || !path->image)
        return err::ok;
    error_code written = err::ok;
    // The map goes back only if the path may write, the map was read properly and its contents
    // differ. Closing an unchanged file therefore leaves the map sector alone.
    if ((path->mode & kDecbWrite) && path->mapError == 0 &&
        std::memcmp(path->map, path->mapAsRead, sizeof path->map) != 0) {
        written = _decb_slot_write(path, kMapUnit, path->map);
        if (written == err::ok)
            std::memcpy(path->mapAsRead, path->map, sizeof path->map);
    }
    // The image is closed even when the map write failed, so the handle is released; the write
    // error is then the one returned. Clearing the pointer makes a second call do nothing.
    const error_code closed = _diskimage_close(path->image);
    path->image = nullptr;
    return written ? written : closed;
}

// Opens a file by name, or the whole disk when the name gives no file. On success the caller owns
// *out and must release it with _decb_close.
error_code _decb_open(DecbPath** out, const char* name, int mode) {
    if (!out || !name)
        return err::badArgument;
    *out = nullptr;
    DecbPathName parsed;
    if (error_code e = SplitDecbPathName(name, parsed))
        return e;
    if (!parsed.wholeDisk && (mode & kDecbDirectory))
        return err::notADirectoryMode;
    DecbPath* path = nullptr;
    if (error_code e = openParsed(parsed, mode, path))
        return e;
    if (!path->wholeDisk) {
        error_code found = err::notFound;
        unsigned char entry[kDecbEntryBytes];
        for (unsigned index = 0; index < kDecbDirectoryEntries; ++index) {
            if (error_code e = _decb_readdir(path, entry)) {
                found = e;
                break;
            }
            // Unused entries are skipped rather than ending the search, so a file stored behind
            // them is still found.
            if (!entryInUse(entry))
                continue;
            if (sameLetters(DECBStringToCString(entry + kDecbEntryName, entry + kDecbEntryExtension),
                            path->fileName)) {
                std::memcpy(path->entry, entry, sizeof entry);
                path->entryIndex = index;
                // _decb_readdir has already stepped past the match, so the cursor is set back to
                // it.
                path->cursor = index;
                found = err::ok;
                break;
            }
        }
        if (found != err::ok) {
            _decb_close(path);
            return found;
        }
    }
    *out = path;
    return err::ok;
}

error_code _decb_close(DecbPath* path) {
    if (!path)
        return err::badArgument;
    // The image must be closed before the descriptor is deleted, since the changed map is written
    // from it. The descriptor is gone even if an error is returned.
    const error_code e = _decb_close_image(path);
    delete path;
    return e;
}

error_code _decb_readdir(DecbPath* path, unsigned char* entry) {
    if (!path || !entry)
        return err::badArgument;
    if (path->cursor >= kDecbDirectoryEntries)
        return err::notFound;
    unsigned char sector[kDecbSectorBytes];
    // Eight entries share a sector. Cursor 19 is in the third directory sector (19 / 8 = 2) at
    // slot 19 % 8 = 3, byte offset 96.
    if (error_code e = _decb_slot_read(path, kFirstEntryUnit + path->cursor / 8, sector))
        return e;
    std::memcpy(entry, sector + (path->cursor % 8) * kDecbEntryBytes, kDecbEntryBytes);
    // The cursor moves only after a successful read, so a failed call can be repeated for the same
    // entry.
    ++path->cursor;
    return err::ok;
}

error_code _decb_writedir(DecbPath* path, const unsigned char* entry) {
    if (!path || !entry)
        return err::badArgument;
    if (!(path->mode & kDecbWrite))
        return err::badMode;
    if (path->cursor >= kDecbDirectoryEntries)
        return err::notFound;
    const uint64_t unit = kFirstEntryUnit + path->cursor / 8;
    unsigned char sector[kDecbSectorBytes];
    // The sector is read first because it is written back whole, and the other seven entries in it
    // must survive. The cursor is left where it is.
    if (error_code e = _decb_slot_read(path, unit, sector))
        return e;
    std::memcpy(sector + (path->cursor % 8) * kDecbEntryBytes, entry, kDecbEntryBytes);
    return _decb_slot_write(path, unit, sector);
}

error_code _decb_seekdir(DecbPath* path, unsigned index) {
    if (!path)
        return err::badArgument;
    // The index is stored unchecked; _decb_readdir and _decb_writedir refuse one past the last
    // entry with notFound.
    path->cursor = index;
    return err::ok;
}

error_code _decb_gs_size(DecbPath* path, uint32_t* size) {
    if (!path || !size)
        return err::badArgument;
    if (path->wholeDisk) {
        *size = kDecbDiskBytes;
        return err::ok;
    }
    if (path->mapError)
        return path->mapError;
    std::vector<unsigned> chain;
    if (error_code e = chainOf(path, chain))
        return e;
    *size = uint32_t(chain.size() - 1) * kDecbGranuleBytes + lastGranuleBytes(path, chain.back());
    return err::ok;
}

error_code _decb_gs_chain(DecbPath* path, std::vector<unsigned>& granules) {
    if (!path || path->wholeDisk)
        return err::badArgument;
    if (path->mapError)
        return path->mapError;
    return chainOf(path, granules);
}

error_code _decb_slot_read(DecbPath* path, uint64_t unit, unsigned char* buffer) {
    if (!path || !path->image || !buffer)
        return err::badArgument;
    unsigned cylinder = 0, sector = 0;
    if (error_code e = placeUnit(path, unit, cylinder, sector))
        return e;
    // The buffer is larger than a Disk BASIC sector, so a sector of up to 1024 bytes can be
    // received and then refused by its length instead of overrunning the caller's 256 bytes.
    unsigned char data[1024];
    size_t length = sizeof data;
    error_code e = _diskimage_read_sector(path->image, cylinder, 0, sector, data, &length);
    // A checksum error is reduced to a warning and the data is used as read, which keeps files on
    // a damaged disk readable.
    if (e == err::crcError) {
        std::fprintf(stderr, "Warning: bad CRC in track %u sector %u of %s\n", cylinder, sector,
                     path->imageName.c_str());
        e = err::ok;
    }
    // An address the image does not have comes back as a bad argument; here it becomes badSector,
    // so that callers can tell it from a null pointer.
    if (e == err::badArgument)
        return err::badSector;
    if (e)
        return e;
    if (length != kDecbSectorBytes)
        return err::badSector;
    std::memcpy(buffer, data, kDecbSectorBytes);
    return err::ok;
}

error_code _decb_slot_write(DecbPath* path, uint64_t unit, const unsigned char* buffer) {
    if (!path || !path->image || !buffer)
        return err::badArgument;
    unsigned cylinder = 0, sector = 0;
    if (error_code e = placeUnit(path, unit, cylinder, sector))
        return e;
    const error_code e = _diskimage_write_sector(path->image, cylinder, 0, sector, buffer, kDecbSectorBytes);
    return e == err::badArgument ? err::badSector : e;
}

error_code _decb_gs_sector(DecbPath* path, unsigned track, unsigned sector, unsigned char* buffer) {
    // The bounds keep the request on this disk; a track past the last one would reach the next
    // disk of a hard-drive image.
    if (track >= kDecbTracks || sector < 1 || sector > kDecbSectorsPerTrack)
        return err::badSector;
    return _decb_slot_read(path, uint64_t(track) * kDecbSectorsPerTrack + sector - 1, buffer);
}

error_code _decb_ss_sector(DecbPath* path, unsigned track, unsigned sector, const unsigned char* buffer) {
    if (track >= kDecbTracks || sector < 1 || sector > kDecbSectorsPerTrack)
        return err::badSector;
    return _decb_slot_write(path, uint64_t(track) * kDecbSectorsPerTrack + sector - 1, buffer);
}

error_code _decb_gs_granule(DecbPath* path, unsigned granule, unsigned char* buffer) {
    if (!path || !buffer)
        return err::badArgument;
    if (granule >= kDecbGranules)
        return err::badSector;
    // Sectors are read one at a time because granuleUnit may place them on every second unit. On
    // failure the buffer already holds the sectors before the failing one.
    for (unsigned i = 0; i < kDecbSectorsPerGranule; ++i)
        if (error_code e =
                _decb_slot_read(path, granuleUnit(path, granule, i), buffer + i * kDecbSectorBytes))
            return e;
    return err::ok;
}

error_code _decb_ss_granule(DecbPath* path, unsigned granule, const unsigned char* buffer) {
    if (!path || !buffer)
        return err::badArgument;
    if (granule >= kDecbGranules)
        return err::badSector;
    // Writing stops at the first failing sector, and the ones before it are already on the disk.
    for (unsigned i = 0; i < kDecbSectorsPerGranule; ++i)
        if (error_code e =
                _decb_slot_write(path, granuleUnit(path, granule, i), buffer + i * kDecbSectorBytes))
            return e;
    return err::ok;
}

error_code find_free_granule(const DecbPath* path, unsigned start, unsigned* granule) {
    if (!path || !granule)
        return err::badArgument;
    if (path->mapError)
        return path->mapError;
    constexpr int kPairs = kDecbGranules / 2;
    // The start is reduced to its pair, the two granules of one track, so 34 and 35 both begin at
    // pair 17. Wrapping by 68 keeps an oversized start in range.
    const int first = int(start % kDecbGranules) / 2;
    // The pair of the start, then one below and one above, widening; pairs past either end
    // are passed over, so the other side continues in order.
    for (int distance = 0; distance < kPairs; ++distance) {
        for (int side : {-1, +1}) {
            // At distance 0 both sides name the same pair, so the second look is left out.
            if (distance == 0 && side == +1)
                break;
            const int pair = first + side * distance;
            if (pair < 0 || pair >= kPairs)
                continue;
            // The lower granule of a pair is tried first. The map is not changed, so the caller
            // must mark the granule before searching again.
            for (int g : {2 * pair, 2 * pair + 1})
                if (path->map[g] == kDecbFreeGranule) {
                    *granule = unsigned(g);
                    return err::ok;
                }
        }
    }
    return err::diskFull;
}

} // namespace cocodisk
