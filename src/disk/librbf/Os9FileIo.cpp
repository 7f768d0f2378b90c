// Reading and writing OS-9 files through their segment lists, and cluster allocation.
#include "disk/librbf/RbfInternal.h"

#include "disk/include/cocofields.h"

#include <algorithm>
#include <vector>

namespace cocodisk {

namespace rbf {

namespace {

uint64_t wholeDiskBytes(const Os9Path* path) {
    // Widened before multiplying, so that an image above 4 GiB does not wrap.
    return uint64_t(totalSectors(path)) * path->sectorSize;
}

// Moves `count` bytes between the file and `buffer` from the position on, segment by segment.
// The allocation must already cover the range. `count` receives what was moved.
error_code moveThroughSegments(Os9Path* path, const unsigned char* descriptor, unsigned char* buffer,
                               uint32_t& count, bool write) {
    const uint32_t wanted = count;
    count = 0;
    // Find the segment holding the position.
    uint64_t before = 0;
    unsigned index = 0;
    for (;; ++index) {
        if (index >= kSegmentCount)
            return err::noMemory;
        const Segment s = segmentAt(descriptor, index);
        if (s.lsn == 0)
            return err::noMemory;
        const uint64_t bytes = uint64_t(s.count) * path->sectorSize;
        // `before` is the file offset where this segment starts. With segments of 3 and 8 sectors
        // of 256 bytes, position 1000 lies past the first 768 bytes, so the second segment is used
        // at offset 232.
        if (path->position < before + bytes)
            break;
        before += bytes;
    }
    while (count < wanted && index < kSegmentCount) {
        const Segment s = segmentAt(descriptor, index);
        // Running out of segments midway is no error; the caller sees it from a `count` below what
        // it asked for.
        if (s.lsn == 0)
            break;
        const uint64_t bytes = uint64_t(s.count) * path->sectorSize;
        const uint64_t inSegment = path->position - before;
        const size_t piece = size_t(std::min<uint64_t>(wanted - count, bytes - inSegment));
        size_t done = 0;
        const error_code e = transfer(path, s.lsn, inSegment, buffer + count, piece, write, done);
        // Count and position advance by what was really moved, even when the transfer failed
        // partway.
        count += uint32_t(done);
        path->position += uint32_t(done);
        if (e)
            return e;
        // A further round happens only if this segment was used to its end, so the next one starts
        // at offset 0.
        before += bytes;
        ++index;
    }
    return err::ok;
}

// Tells whether two clusters have their bits in the same bitmap sector; a segment is not grown
// across that border.
bool sameGroup(uint32_t a, uint32_t b) {
    return a / kClusterGroup == b / kClusterGroup;
}

// Grows the file's allocation until it holds `needed` bytes.
error_code allocate(Os9Path* path, unsigned char* descriptor, uint64_t needed) {
    const unsigned spc = path->sectorsPerCluster;
    uint64_t allocated = allocatedBytes(path, descriptor);
    while (allocated < needed) {
        if (path->bitmapError)
            return path->bitmapError;
        const unsigned k = segmentsInUse(descriptor);
        if (k >= kSegmentCount)
            return err::segmentListFull;
        if (k >= 1) {
            // Grow the last segment in place by one cluster when the next cluster is free.
            Segment last = segmentAt(descriptor, k - 1);
            // The last sector the segment would have after growing. With 4 sectors per cluster and
            // a segment of 3 at 41, it is 41 + 3 + 4 - 1 = 47, so cluster 47 / 4 = 11 must be
            // free.
            const uint64_t newLast = uint64_t(last.lsn) + last.count + spc - 1;
            const uint64_t cluster = newLast / spc;
            // A segment's count has 16 bits on disk, so growth stops before 65535 would be
            // exceeded and a new segment is started.
            if (last.count + spc <= 0xFFFF && cluster < usableClusters(path) &&
                sameGroup(uint32_t(cluster), last.lsn / spc) && !clusterInUse(path, uint32_t(cluster))) {
                markCluster(path, uint32_t(cluster), true);
                last.count += spc;
                setSegment(descriptor, k - 1, last);
                allocated += path->clusterBytes;
                continue;
            }
        }
        if (k == kSegmentCount - 1)
            return err::segmentListFull; // the 48th entry is never filled by a new segment
        uint32_t lsn = 0, sectors = 0;
        if (error_code e = _os9_getSASSegment(path, &lsn, &sectors))
            return e;
        setSegment(descriptor, k, {lsn, sectors});
        // A new segment may bring more than is needed; later writes then use the surplus without
        // allocating.
        allocated += uint64_t(sectors) * path->sectorSize;
    }
    return err::ok;
}

} // namespace

error_code readAtPosition(Os9Path* path, unsigned char* buffer, uint32_t& count) {
    if (path->wholeDisk) {
        const uint64_t size = wholeDiskBytes(path);
        if (path->position >= size) {
            count = 0;
            return err::endOfFile;
        }
        const size_t wanted = size_t(std::min<uint64_t>(count, size - path->position));
        size_t done = 0;
        const error_code e = transfer(path, 0, path->position, buffer, wanted, false, done);
        count = uint32_t(done);
        path->position += uint32_t(done);
        // A partly successful read counts as success; an error is returned only if nothing was
        // read.
        return done > 0 ? err::ok : e;
    }
    unsigned char descriptor[kDescriptorBytes];
    if (error_code e = readDescriptor(path, path->descriptorLsn, descriptor)) {
        count = 0;
        return e;
    }
    // Bytes 9 to 12 of the descriptor hold the file size. It is read afresh on each call, so
    // nothing cached in the path can be out of date.
    const uint32_t size = int4(descriptor + 9);
    if (path->position >= size) {
        count = 0;
        return err::endOfFile;
    }
    // The position is below the size here, so the subtraction cannot wrap.
    count = std::min(count, size - path->position);
    return moveThroughSegments(path, descriptor, buffer, count, false);
}

// Allocates space first, then writes the data, and writes the descriptor last, so the size on disk
// never covers data that was not written. `count` is the wanted length on entry and the moved
// length on return, and can be above 0 even when an error is returned.
error_code writeAtPosition(Os9Path* path, const unsigned char* buffer, uint32_t& count) {
    unsigned char* data = const_cast<unsigned char*>(buffer); // only read when writing
    if (path->wholeDisk) {
        size_t done = 0;
        const error_code e = transfer(path, 0, path->position, data, count, true, done);
        count = uint32_t(done);
        path->position += uint32_t(done);
        return e;
    }
    const uint32_t wanted = count;
    count = 0;
    unsigned char descriptor[kDescriptorBytes];
    if (error_code e = readDescriptor(path, path->descriptorLsn, descriptor))
        return e;
    const uint32_t size = int4(descriptor + 9);
    // Writing exactly at the end appends; starting beyond it is refused, so files have no holes.
    if (path->position > size)
        return err::endOfFile;
    const uint64_t end = uint64_t(path->position) + wanted;
    if (end > UINT32_MAX)
        return err::diskFull; // file sizes are 32-bit
    // A failed write leaves the descriptor on disk as it was, so the clusters this call
    // allocated are given back too; otherwise they would stay marked but belong to no file.
    const std::vector<unsigned char> bitmapBefore = path->bitmap;
    error_code e = allocate(path, descriptor, end);
    if (!e && wanted > 0) {
        count = wanted;
        e = moveThroughSegments(path, descriptor, data, count, true);
    }
    if (!e) {
        // Overwriting inside the file leaves its size alone; only a write past the old end raises
        // it.
        if (path->position > size)
            _int4(path->position, descriptor + 9);
        e = writeDescriptor(path, path->descriptorLsn, descriptor);
    }
    if (e)
        path->bitmap = bitmapBefore;
    return e;
}

} // namespace rbf

using namespace rbf;

error_code _os9_read(Os9Path* path, void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    // Paths opened in directory mode are refused here even if they may read, and `count` is
    // cleared so that no caller uses the buffer.
    if ((path->mode & kOs9Directory) || !(path->mode & kOs9Read)) {
        *count = 0;
        return err::badMode;
    }
    return readAtPosition(path, static_cast<unsigned char*>(buffer), *count);
}

error_code _os9_write(Os9Path* path, const void* buffer, uint32_t* count) {
    if (!path || !buffer || !count)
        return err::badArgument;
    if ((path->mode & kOs9Directory) || !(path->mode & kOs9Write)) {
        *count = 0;
        return err::badMode;
    }
    return writeAtPosition(path, static_cast<const unsigned char*>(buffer), *count);
}

// Finds the first run of free clusters of the wanted length, marks it used and returns it as a
// segment. The length comes from the allocation size at byte 77 of the first sector, two bytes
// wide if the signature is present and one otherwise.
error_code _os9_getSASSegment(Os9Path* path, uint32_t* lsn, uint32_t* sectors) {
    if (!path || !lsn || !sectors)
        return err::badArgument;
    if (path->bitmapError)
        return path->bitmapError;
    const unsigned spc = path->sectorsPerCluster;
    unsigned char* l = path->lsn0;
    uint32_t sas = hasSignature(l) ? int2(l + 77) : l[77];
    // A size of zero, or of more than half the disk, is replaced by 1 sector, also in the path's
    // copy of the first sector.
    if (sas == 0 || sas > totalSectors(path) / 2) {
        sas = 1;
        if (hasSignature(l))
            _int2(sas, l + 77);
        else
            l[77] = 1;
    }
    // Rounds up to whole clusters: 8 sectors at 3 per cluster need (8 + 3 - 1) / 3 = 3 clusters.
    uint32_t wanted = (sas + spc - 1) / spc;
    wanted = std::min<uint32_t>(wanted, 0xFFFF / spc); // a segment counts at most 65535 sectors
    const uint32_t usable = usableClusters(path);
    uint32_t runStart = 0, runLength = 0;
    for (uint32_t cluster = 0; cluster < usable; ++cluster) {
        if (cluster % kClusterGroup == 0)
            runLength = 0; // a run never crosses into the next bitmap sector
        if (clusterInUse(path, cluster)) {
            runLength = 0;
            continue;
        }
        if (runLength == 0)
            runStart = cluster;
        if (++runLength == wanted) {
            for (uint32_t c = runStart; c < runStart + wanted; ++c)
                markCluster(path, c, true);
            *lsn = runStart * spc;
            *sectors = wanted * spc;
            return err::ok;
        }
    }
    // Also reached when free clusters exist but no run within one group is long enough; shorter
    // runs are not tried.
    return err::diskFull;
}

// Takes the first free cluster from number 2 on, marks it used and returns its first sector:
// cluster 5 at 4 sectors each gives sector 20. The caller must free the cluster if it does not use
// it, as _os9_create does.
error_code _os9_getfreebit(Os9Path* path, uint32_t* lsn) {
    if (!path || !lsn)
        return err::badArgument;
    if (path->bitmapError)
        return path->bitmapError;
    const uint32_t usable = usableClusters(path);
    // Clusters 0 and 1 are never handed out here, so a disk with no more than these counts as
    // full.
    if (usable <= 2)
        return err::diskFull;
    for (uint32_t cluster = 2; cluster < usable; ++cluster) {
        if (!clusterInUse(path, cluster)) {
            markCluster(path, cluster, true);
            *lsn = cluster * path->sectorsPerCluster;
            return err::ok;
        }
    }
    return err::diskFull;
}

} // namespace cocodisk
