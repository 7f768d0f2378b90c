// Disk BASIC file transfer: reading and writing along a granule chain, and whole-disk paths.
#include "disk/libdecb/DecbInternal.h"

#include "disk/include/cocofields.h"

#include <algorithm>
#include <cstring>

namespace cocodisk {

using namespace decb;

// Reads from the current position across sector borders, treating the disk as one flat run of
// bytes. *count holds the size asked for on entry and the bytes delivered on return.
error_code _decb_raw_read(DecbPath* path, void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    if (path->position >= kDecbDiskBytes) {
        *count = 0;
        return err::endOfFile;
    }
    // Clipping to the end of this disk turns a request that crosses it into a short read. The
    // subtraction cannot wrap, because the position was checked above.
    const uint32_t wanted = std::min<uint32_t>(*count, uint32_t(kDecbDiskBytes - path->position));
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t done = 0;
    error_code failure = err::ok;
    unsigned char sector[kDecbSectorBytes];
    while (done < wanted) {
        const uint32_t offset = path->position % kDecbSectorBytes;
        if ((failure = _decb_slot_read(path, path->position / kDecbSectorBytes, sector)))
            break;
        // At most the rest of the current sector is copied. At position 300 a request for 500
        // bytes starts at offset 44 and takes pieces of 212, 256 and 32.
        const uint32_t piece = std::min(wanted - done, kDecbSectorBytes - offset);
        std::memcpy(out + done, sector + offset, piece);
        done += piece;
        path->position += piece;
    }
    *count = done;
    // A failure after some bytes were delivered is held back and the short count returned with ok.
    // The position then stands at the failing sector, so the next call meets the error with
    // nothing done.
    return done > 0 || wanted == 0 ? err::ok : failure;
}

error_code _decb_raw_write(DecbPath* path, const void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    if (!(path->mode & kDecbWrite)) {
        *count = 0;
        return err::badMode;
    }
    // The whole-disk path covers this one disk; on a hard-drive image the next disk follows.
    if (path->position >= kDecbDiskBytes) {
        *count = 0;
        return err::endOfFile;
    }
    const uint32_t wanted = std::min<uint32_t>(*count, uint32_t(kDecbDiskBytes - path->position));
    const auto* in = static_cast<const unsigned char*>(buffer);
    uint32_t done = 0;
    error_code failure = err::ok;
    unsigned char sector[kDecbSectorBytes];
    while (done < wanted) {
        const uint64_t unit = path->position / kDecbSectorBytes;
        const uint32_t offset = path->position % kDecbSectorBytes;
        const uint32_t piece = std::min(wanted - done, kDecbSectorBytes - offset);
        // A piece smaller than a sector is merged into the old contents, so the bytes around it
        // survive. A full sector is replaced without being read.
        if (piece < kDecbSectorBytes) {
            failure = _decb_slot_read(path, unit, sector);
            // _decb_slot_read turns the image layer's bad argument into badSector, which is what
            // this test relies on. Other formats keep the error.
            if (failure == err::badSector && path->image->format == kFormatRaw) {
                std::memset(sector, 0xFF, sizeof sector); // a unit past the end of a raw image
                failure = err::ok;
            }
            if (failure)
                break;
        }
        std::memcpy(sector + offset, in + done, piece);
        if ((failure = _decb_slot_write(path, unit, sector)))
            break;
        done += piece;
        path->position += piece;
    }
    *count = done;
    // Unlike the raw read, a failure is reported even when some bytes were written; *count tells
    // how many.
    return failure;
}

error_code _decb_read(DecbPath* path, void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    if (!(path->mode & kDecbRead)) {
        *count = 0;
        return err::notAccessible;
    }
    if (path->wholeDisk)
        return _decb_raw_read(path, buffer, count);
    // The request is saved and *count cleared first, so the early returns below report zero bytes.
    const uint32_t asked = *count;
    *count = 0;
    if (path->mapError)
        return path->mapError;
    std::vector<unsigned> chain;
    if (error_code e = chainOf(path, chain))
        return e;
    // chain.back() is valid because chainOf succeeds only after storing at least one granule. With
    // two granules, three sectors in the last and 100 last bytes, the size is 2304 + 2 * 256 + 100
    // = 2916.
    const uint32_t lastBytes = lastGranuleBytes(path, chain.back());
    const uint32_t size = uint32_t(chain.size() - 1) * kDecbGranuleBytes + lastBytes;
    if (path->position >= size)
        return err::endOfFile;
    const uint32_t wanted = std::min(asked, size - path->position);

    auto* out = static_cast<unsigned char*>(buffer);
    unsigned char granule[kDecbGranuleBytes];
    uint32_t done = 0;
    while (done < wanted) {
        const size_t link = path->position / kDecbGranuleBytes;
        const uint32_t offset = path->position % kDecbGranuleBytes;
        // Earlier granules of the chain are full by definition; just the last one ends at
        // lastBytes.
        const uint32_t available = link + 1 == chain.size() ? lastBytes : kDecbGranuleBytes;
        if (offset >= available)
            break;
        if (error_code e = _decb_gs_granule(path, chain[link], granule)) {
            *count = done;
            return e;
        }
        const uint32_t piece = std::min(wanted - done, available - offset);
        std::memcpy(out + done, granule + offset, piece);
        done += piece;
        path->position += piece;
    }
    *count = done;
    return err::ok;
}

namespace {

// Grows the chain until it holds `end` bytes, taking granules near the current last one,
// then records the new last granule's sector count and last-sector bytes. On 248 the map
// is left as the caller saved it.
error_code growTo(DecbPath* path, std::vector<unsigned>& chain, uint64_t end) {
    // An `end` of 2305 with one granule in the chain adds one more, while 2304 still fits.
    while (uint64_t(chain.size()) * kDecbGranuleBytes < end) {
        unsigned granule = 0;
        if (error_code e = find_free_granule(path, chain.back(), &granule))
            return e;
        // The old last granule now links to the new one, replacing its end mark and sector count.
        path->map[chain.back()] = static_cast<unsigned char>(granule);
        // Marking the granule as taken at once keeps the next search from returning it again.
        path->map[granule] = kDecbLastGranule;
        chain.push_back(granule);
    }
    // The lower bound of 1 holds because the caller grows the file only when `end` lies beyond the
    // present size.
    const uint64_t rest = end - uint64_t(chain.size() - 1) * kDecbGranuleBytes; // 1 to 2304
    // The sector count is rounded up: a rest of 600 gives (600 + 255) / 256 = 3 sectors, and 600 %
    // 256 = 88 bytes in the last. lastGranuleBytes reverses this as 2 * 256 + 88 = 600.
    path->map[chain.back()] =
        static_cast<unsigned char>(kDecbLastGranule + (rest + kDecbSectorBytes - 1) / kDecbSectorBytes);
    // A full last sector is recorded as 256 rather than 0, so a rest of 2304 becomes 9 sectors
    // with 256 bytes and reads back as 2304.
    const uint32_t lastSector = rest % kDecbSectorBytes == 0 ? kDecbSectorBytes : rest % kDecbSectorBytes;
    _int2(lastSector, path->entry + kDecbEntryLastBytes);
    return err::ok;
}

} // namespace

error_code _decb_write(DecbPath* path, const void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    if (!(path->mode & kDecbWrite)) {
        *count = 0;
        return err::badMode;
    }
    if (path->wholeDisk)
        return _decb_raw_write(path, buffer, count);
    const uint32_t asked = *count;
    *count = 0;
    if (path->mapError)
        return path->mapError;
    std::vector<unsigned> chain;
    if (error_code e = chainOf(path, chain))
        return e;
    const uint32_t size =
        uint32_t(chain.size() - 1) * kDecbGranuleBytes + lastGranuleBytes(path, chain.back());
    // Writing may start inside the file or exactly at its end, which appends. A start beyond the
    // end is refused, as it would leave a gap of undefined bytes.
    if (path->position > size)
        return err::endOfFile;

    // Kept so that a failed growth or transfer leaves the file as it was.
    unsigned char mapBefore[sizeof path->map];
    unsigned char entryBefore[sizeof path->entry];
    std::memcpy(mapBefore, path->map, sizeof mapBefore);
    std::memcpy(entryBefore, path->entry, sizeof entryBefore);
    auto undo = [&] {
        std::memcpy(path->map, mapBefore, sizeof mapBefore);
        std::memcpy(path->entry, entryBefore, sizeof entryBefore);
    };

    // The sum is formed in 64 bits, so a large request cannot wrap round and look as if it fitted
    // the present size.
    const uint64_t end = uint64_t(path->position) + asked;
    if (end > size) {
        // The chain is extended before data moves, so chain[link] exists for each position the
        // loop reaches.
        if (error_code e = growTo(path, chain, end)) {
            undo();
            return e;
        }
    }

    const auto* in = static_cast<const unsigned char*>(buffer);
    unsigned char granule[kDecbGranuleBytes];
    uint32_t done = 0;
    while (done < asked) {
        const size_t link = path->position / kDecbGranuleBytes;
        const uint32_t offset = path->position % kDecbGranuleBytes;
        const uint32_t piece = std::min(asked - done, kDecbGranuleBytes - offset);
        // The whole granule is read first because _decb_ss_granule writes all nine sectors, and
        // the bytes outside the piece must be kept.
        error_code e = _decb_gs_granule(path, chain[link], granule);
        if (e == err::ok) {
            std::memcpy(granule + offset, in + done, piece);
            e = _decb_ss_granule(path, chain[link], granule);
        }
        if (e) {
            undo();
            *count = done;
            return e;
        }
        done += piece;
        path->position += piece;
    }
    *count = done;
    // The entry carries the new last-sector byte count and is written on each successful call. New
    // links stay in path->map until _decb_close writes them, so the path must be closed for them
    // to last.
    return rewriteEntry(path);
}

} // namespace cocodisk
