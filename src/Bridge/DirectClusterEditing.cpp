/*
 * Creates and deletes files and directories of an OS-9 volume by changing its allocation bitmap,
 * file descriptors and directory records in memory. A creation first removes the entry it
 * replaces, then allocates the descriptor's cluster, adds clusters until the content fits, writes
 * the content and places the directory record last. The helpers keep a Node's sectors, size and
 * content in step with the bytes, because later steps compute their offsets from the Node. Nothing
 * is rolled back when a step fails, so the bytes are only meaningful after a normal return.
 */
#include "Bridge/DirectClusterEditing.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"
#include "Bridge/VolumeBytes.h"

#include <algorithm>
#include <set>

namespace yarrow {

namespace {

constexpr uint64_t kBitmapStart = 256;
// One 256-byte bitmap sector holds 256 * 8 = 2048 bits.
constexpr uint64_t kGroupClusters = 2048; // clusters covered by one bitmap sector
constexpr uint64_t kSegmentTable = 16;
constexpr unsigned kSegments = 48;
constexpr unsigned kLastNewSegment = 46; // the 48th entry is never filled
// The largest count that fits the two-byte length of a segment entry.
constexpr uint64_t kLargestSegment = 65535;
constexpr uint64_t kEntryBytes = 32;
constexpr size_t kEntryNameBytes = 29;

constexpr uint8_t kDirectoryAttributes = 191; // directory, owner and public read, write, execute
constexpr uint8_t kFileAttributes = 11;       // owner read and write, public read

// The fields of LSN0 that allocation needs.
struct Layout {
    uint64_t clusterSectors; // C
    uint64_t bitmapBytes;    // M
    uint64_t totalSectors;   // the volume's sectors
};

Layout layout(std::span<const uint8_t> bytes) {
    const uint64_t clusterSectors = be(bytes, 6, 2);
    // The cluster size divides sector numbers throughout this code, so zero has to be refused
    // here.
    if (clusterSectors == 0)
        fail("The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image.");
    return Layout{clusterSectors, be(bytes, 4, 2), bytes.size() / kSector};
}

// The index of the bitmap sector that covers `sector`. With 4 sectors per cluster a group spans
// 8192 sectors: sector 8191 is in group 0, sector 8192 in group 1.
uint64_t group(uint64_t sector, const Layout& at) {
    return sector / at.clusterSectors / kGroupClusters;
}

bool clusterFree(std::span<const uint8_t> bytes, uint64_t cluster, const Layout& at) {
    if (cluster / 8 >= at.bitmapBytes)
        return false; // no bit: never handed out
    // The highest bit of a byte stands for its lowest cluster: cluster 10 is bit 5 (mask 0x20) of
    // bitmap byte 1. A clear bit means free.
    return (be(bytes, kBitmapStart + cluster / 8, 1) >> (7 - cluster % 8) & 1) == 0;
}

// The first free whole cluster at or after `from` and above cluster 0 (which holds LSN0), as its
// first sector. Bitmap bytes with all eight clusters taken are passed over whole.
bool firstFreeCluster(std::span<const uint8_t> bytes, const Layout& at, uint64_t& sector, uint64_t from = 1) {
    // Rounding down leaves out a partial cluster at the end: 1003 sectors at 4 per cluster give
    // 250 clusters, and the last 3 sectors are not handed out. Clusters without a bitmap bit are
    // left out too.
    const uint64_t whole = std::min(at.totalSectors / at.clusterSectors, at.bitmapBytes * 8);
    uint64_t cluster = std::max<uint64_t>(from, 1);
    while (cluster < whole) {
        // The skip needs a byte boundary and eight clusters below the limit. A search from cluster
        // 13 tests 13, 14 and 15 singly and can skip from 16 on.
        if (cluster % 8 == 0 && cluster + 8 <= whole && be(bytes, kBitmapStart + cluster / 8, 1) == 0xFF) {
            cluster += 8;
            continue;
        }
        if (clusterFree(bytes, cluster, at)) {
            sector = cluster * at.clusterSectors;
            return true;
        }
        ++cluster;
    }
    return false;
}

void zeroCluster(VolumeBytes& bytes, uint64_t first, const Layout& at) {
    const uint64_t from = first * kSector;
    const uint64_t length = at.clusterSectors * kSector;
    if (from + length > bytes.size())
        fail("The OS-9 directory metadata exceeds its supported bounds.");
    std::ranges::fill(bytes.write(from, length), 0);
}

// Each entry is five bytes: a three-byte first sector, then a two-byte sector count. Entry 2 of
// the descriptor in sector 100 is at 25600 + 16 + 10 = 25626.
uint64_t segmentEntry(const Node& node, unsigned index) {
    return node.descriptorSector * kSector + kSegmentTable + 5 * uint64_t(index);
}

// The record's name as stored: bit 7 cleared, up to and including the byte that carries it.
std::string recordName(const std::vector<uint8_t>& content, uint64_t position) {
    std::string stored;
    for (size_t i = 0; i < kEntryNameBytes; ++i) {
        const uint8_t byte = content[position + i];
        stored.push_back(char(byte & 0x7F));
        if (byte & 0x80)
            break;
    }
    return stored;
}

// The position, inside the directory's content, of the record that names `entry`.
uint64_t findRecord(const Node& directory, const Node& entry) {
    // Searches the node's copy of the directory, not the volume, so a record already cleared in
    // the volume is still found here.
    const std::vector<uint8_t>& content = directory.bytes;
    const std::string wanted = lower(entry.name);
    for (uint64_t position = 0; position + kEntryBytes <= content.size(); position += kEntryBytes) {
        if (content[position] == 0)
            continue;
        // Both name and descriptor must match: the name alone could by now belong to another file,
        // and the descriptor alone could be reached through another link.
        if (lower(recordName(content, position)) == wanted &&
            be(content, position + kEntryNameBytes, 3) == entry.descriptorSector)
            return position;
    }
    fail("The selected file's directory entry changed. Refresh and select it again.");
}

// Copies `record` into the directory at `position`: into the volume and into the copy of the
// directory's content, so later slot searches see it taken.
void placeRecord(VolumeBytes& bytes, Node& directory, uint64_t position,
                 const std::array<uint8_t, 32>& record) {
    // The slot must already exist in both places, which takeSlot sees to.
    const uint64_t offset = directoryOffset(directory, position);
    if (offset + kEntryBytes > bytes.size() || position + kEntryBytes > directory.bytes.size())
        fail("The OS-9 directory entry is outside its allocation.");
    std::copy(record.begin(), record.end(), bytes.write(offset, kEntryBytes).begin());
    std::copy(record.begin(), record.end(), directory.bytes.begin() + ptrdiff_t(position));
}

void setFileSize(VolumeBytes& bytes, Node& node, uint64_t size) {
    // The length field is four bytes wide; putBigEndian refuses a larger size.
    putBigEndian(bytes, node.descriptorSector * kSector + 9, 4, size);
    node.size = size;
}

// A free record slot of the directory, making the directory one record longer (and adding a
// cluster when its allocation is used up) when none is free.
uint64_t takeSlot(VolumeBytes& bytes, Node& directory) {
    for (uint64_t position = 0; position + kEntryBytes <= directory.bytes.size(); position += kEntryBytes)
        if (directory.bytes[position] == 0)
            return position;
    const uint64_t position = directory.bytes.size();
    // Compares allocated with needed bytes. Eight records fill one sector, so a ninth needs 288
    // bytes and a directory with a single sector grows first; one with 7 sectors (1792 bytes) has
    // room.
    if (directory.sectors.size() * kSector < position + kEntryBytes)
        growDirectory(bytes, directory);
    // The copy grows before the size is stored, since its new length is that size, and placeRecord
    // checks the position against it.
    directory.bytes.resize(position + kEntryBytes, 0);
    setFileSize(bytes, directory, directory.bytes.size());
    return position;
}

void stampDate(VolumeBytes& bytes, uint64_t descriptor, const LocalDateTime& now) {
    // The year is stored as one byte counted from 1900, so 2024 becomes 124. The modification date
    // also has hour and minute; the creation date stops at the day.
    const uint8_t year = uint8_t(now.year - 1900);
    const uint8_t modified[5] = {year, uint8_t(now.month), uint8_t(now.day), uint8_t(now.hour),
                                 uint8_t(now.minute)};
    std::copy(modified, modified + 5, bytes.write(descriptor + 3, 5).begin());
    std::copy(modified, modified + 3, bytes.write(descriptor + 13, 3).begin());
}

void writeContent(VolumeBytes& bytes, const Node& node, std::span<const uint8_t> content) {
    for (uint64_t done = 0; done < content.size(); done += kSector) {
        const uint64_t sector = node.sectors.at(done / kSector);
        // 600 bytes go out as 256, 256 and 88. The rest of the last sector keeps the zeros that
        // allocateCluster put there.
        const uint64_t take = std::min<uint64_t>(kSector, content.size() - done);
        if ((sector + 1) * kSector > bytes.size())
            fail("The OS-9 directory metadata exceeds its supported bounds.");
        std::copy_n(content.begin() + ptrdiff_t(done), take, bytes.write(sector * kSector, take).begin());
    }
}

} // namespace

void putBigEndian(VolumeBytes& bytes, uint64_t offset, unsigned width, uint64_t value) {
    // Width 8 is tested apart because shifting a 64-bit value by 64 is undefined.
    const bool fits = width >= 1 && width <= 8 && (width == 8 || value >> (8 * width) == 0);
    // The offset is compared first so that the subtraction cannot wrap around.
    if (!fits || offset > bytes.size() || width > bytes.size() - offset)
        fail("The OS-9 directory metadata exceeds its supported bounds.");
    const std::span<uint8_t> field = bytes.write(offset, width);
    for (unsigned i = 0; i < width; ++i)
        field[i] = uint8_t(value >> (8 * (width - 1 - i)));
}

void markCluster(VolumeBytes& bytes, uint64_t sector, bool inUse) {
    const Layout at = layout(bytes);
    const uint64_t cluster = sector / at.clusterSectors;
    // With 4 sectors per cluster, sector 40 is in cluster 10, whose bit is 0x20 of the byte at
    // 257. Any sector of a cluster leads to the same bit.
    const uint64_t offset = kBitmapStart + cluster / 8;
    if (cluster / 8 >= at.bitmapBytes || offset >= bytes.size())
        fail("The OS-9 allocation bit is outside its bitmap.");
    const uint8_t bit = uint8_t(0x80 >> (cluster % 8));
    uint8_t& bits = bytes.write(offset, 1)[0];
    if (inUse)
        bits |= bit;
    else
        bits &= uint8_t(~bit);
}

uint64_t allocateCluster(VolumeBytes& bytes, uint64_t fromCluster) {
    const Layout at = layout(bytes);
    uint64_t first = 0;
    // The search does not wrap around: free clusters below `fromCluster` are not considered, so a
    // caller that has just freed some must start low again.
    if (!firstFreeCluster(bytes, at, first, fromCluster))
        fail("The OS-9 volume has no free complete allocation cluster.");
    markCluster(bytes, first, true);
    // Later code relies on these zeros: zero counts are an empty segment list to appendSegment,
    // and a zero first byte is a free directory slot to takeSlot.
    zeroCluster(bytes, first, at);
    return first;
}

uint64_t directoryOffset(const Node& directory, uint64_t position) {
    if (!directory.directory || position % kEntryBytes != 0 || position / kSector >= directory.sectors.size())
        fail("The OS-9 directory entry is outside its allocation.");
    // Directory sectors need not be adjacent, so the position is mapped through the list. With
    // sectors 50 and 90, position 320 is in the second one, at 90 * 256 + 64 = 23104.
    return directory.sectors[position / kSector] * kSector + position % kSector;
}

uint64_t findDirectoryEntry(const Image& /*image*/, const Node& directory, const Node& entry) {
    return directoryOffset(directory, findRecord(directory, entry));
}

std::array<uint8_t, 32> directoryEntry(const std::string& name, uint64_t descriptorSector) {
    std::array<uint8_t, 32> record{};
    const size_t length = std::min(name.size(), kEntryNameBytes);
    std::copy_n(name.begin(), length, record.begin());
    // The high bit ends the name, so ".." is stored as 2E AE. An empty name has no last byte to
    // mark.
    if (length > 0)
        record[length - 1] |= 0x80;
    record[29] = uint8_t(descriptorSector >> 16);
    record[30] = uint8_t(descriptorSector >> 8);
    record[31] = uint8_t(descriptorSector);
    return record;
}

void appendSegment(VolumeBytes& bytes, Node& node, uint64_t first, uint64_t count) {
    const Layout at = layout(bytes);
    // The last used entry and the free one after it; entries past a zero count are not looked at.
    int last = -1;
    unsigned free = 0;
    if (be(bytes, segmentEntry(node, 0) + 3, 2) != 0) {
        // Stays one past the last usable index when no free entry turns up; the run can then still
        // extend the last segment, but not start a new one.
        free = kLastNewSegment + 1;
        for (unsigned i = 1; i <= kLastNewSegment; ++i) {
            if (be(bytes, segmentEntry(node, i) + 3, 2) == 0) {
                free = i;
                break;
            }
        }
        last = int(free) - 1;
    }
    if (last >= 0) {
        const uint64_t entry = segmentEntry(node, unsigned(last));
        const uint64_t start = be(bytes, entry, 3);
        const uint64_t used = be(bytes, entry + 3, 2);
        // A run is merged only if it starts where the segment ends, the count still fits two bytes
        // and both ends share one bitmap sector. At 4 sectors per cluster, a segment of 3 sectors
        // from 41 followed by the cluster at 44 becomes 7 sectors from 41.
        if (start + used == first && used + count <= kLargestSegment &&
            group(start, at) == group(first + count - 1, at)) {
            putBigEndian(bytes, entry + 3, 2, used + count);
            for (uint64_t s = first; s < first + count; ++s)
                node.sectors.push_back(s);
            return;
        }
    }
    if (free > kLastNewSegment)
        fail("The OS-9 file has no room for another allocation segment.");
    putBigEndian(bytes, segmentEntry(node, free), 3, first);
    putBigEndian(bytes, segmentEntry(node, free) + 3, 2, count);
    for (uint64_t s = first; s < first + count; ++s)
        node.sectors.push_back(s);
}

void growDirectory(VolumeBytes& bytes, Node& directory) {
    const Layout at = layout(bytes);
    const uint64_t c = at.clusterSectors;
    uint64_t chosen = 0;
    // This cluster is the fallback when the one after the last segment cannot be used; finding
    // none means the disk is full.
    if (!firstFreeCluster(bytes, at, chosen))
        fail("The destination directory needs another sector, but the OS-9 disk is full.");

    int last = -1;
    int firstFree = -1;
    // Looks at all 48 entries, so a used entry behind an empty one still counts as the last,
    // unlike in appendSegment.
    for (unsigned i = 0; i < kSegments; ++i) {
        if (be(bytes, segmentEntry(directory, i) + 3, 2) != 0)
            last = int(i);
        else if (firstFree < 0)
            firstFree = int(i);
    }

    bool extend = false;
    uint64_t lastEntry = 0;
    if (last >= 0) {
        lastEntry = segmentEntry(directory, unsigned(last));
        const uint64_t start = be(bytes, lastEntry, 3);
        const uint64_t used = be(bytes, lastEntry + 3, 2);
        const uint64_t next = start + used;
        const bool continues = used + c <= kLargestSegment && group(start, at) == group(next, at);
        // The following cluster must start on a cluster boundary, lie wholly inside the volume and
        // be free. Taking it lengthens the last segment instead of using up another entry.
        if (continues && next + c <= at.totalSectors && next % c == 0 && clusterFree(bytes, next / c, at))
            chosen = next;
        // When the segment may not continue, because of its length or its group, a new entry is
        // needed even if the chosen cluster happens to be adjacent.
        extend = continues && chosen == next;
    }

    if (extend) {
        putBigEndian(bytes, lastEntry + 3, 2, be(bytes, lastEntry + 3, 2) + c);
    } else {
        const unsigned index = unsigned(last + 1);
        if (firstFree < 0 || index > kLastNewSegment)
            fail("The destination directory has no room for another allocation segment.");
        putBigEndian(bytes, segmentEntry(directory, index), 3, chosen);
        putBigEndian(bytes, segmentEntry(directory, index) + 3, 2, c);
    }
    markCluster(bytes, chosen, true);
    zeroCluster(bytes, chosen, at);
    // The directory's recorded size is left alone here; takeSlot raises it by one record after the
    // growth.
    for (uint64_t s = chosen; s < chosen + c; ++s)
        directory.sectors.push_back(s);
}

void deleteClusterEntry(VolumeBytes& bytes, const Image& image, const Node& entry) {
    const Node& parent = image.find(entry.parentPath);
    const uint64_t record = findDirectoryEntry(image, parent, entry);
    // A zero first byte frees the slot. Only the volume changes: the parent node in `image` still
    // holds the old record.
    std::ranges::fill(bytes.write(record, kEntryBytes), 0);

    const uint64_t links = entry.descriptorSector * kSector + 8;
    const uint64_t count = be(bytes, links, 1);
    if (count == 0)
        fail("The OS-9 descriptor has invalid length or link count.");
    putBigEndian(bytes, links, 1, count - 1);
    if (count > 1)
        return; // another directory entry still names the file

    const Layout at = layout(bytes);
    // The last reserved sector, as the bitmap starts at sector 1: a bitmap of 300 bytes takes
    // sectors 1 and 2, which gives 2.
    const uint64_t reservedEnd = (at.bitmapBytes + kSector - 1) / kSector; // LSN0 and the bitmap
    // A set, because the descriptor's cluster usually also holds the first data sectors, and a
    // long file has many sectors in each cluster.
    std::set<uint64_t> clusters{entry.descriptorSector / at.clusterSectors};
    for (uint64_t sector : entry.sectors)
        clusters.insert(sector / at.clusterSectors);
    // The set runs in ascending order, so a reserved cluster is met before any bit has been
    // cleared.
    for (uint64_t cluster : clusters) {
        if (cluster * at.clusterSectors <= reservedEnd)
            fail("A removed entry shares a reserved filesystem cluster.");
        markCluster(bytes, cluster * at.clusterSectors, false);
    }
}

VolumeBytes createClusterEntry(VolumeBytes bytes, const Image& image, const Node& directory,
                               const std::string& name, std::span<const uint8_t> data, bool isDirectory,
                               bool replace, const LocalDateTime& now) {
    // A working copy: its content and sectors change as slots are freed and taken, while the
    // caller's node stays as it was.
    Node parent = directory;
    const Layout at = layout(bytes);

    const auto existing = image.nodes.find(lower(joinPath(directory.path, name)));
    if (existing != image.nodes.end()) {
        const Node& old = existing->second;
        if (!replace || old.directory)
            fail("An entry already has that name.");
        deleteClusterEntry(bytes, image, old);
        // Works after the deletion because `parent` still has the old record in its own content.
        // Clearing it there as well lets takeSlot offer the slot again.
        const uint64_t position = findRecord(parent, old);
        std::fill_n(parent.bytes.begin() + ptrdiff_t(position), kEntryBytes, 0);
    }

    Node created;
    created.name = name;
    created.directory = isDirectory;
    // Searches from the start of the bitmap, so clusters freed by a replacement can be used again
    // at once.
    created.descriptorSector = allocateCluster(bytes);
    const uint64_t descriptor = created.descriptorSector * kSector;
    bytes.write(descriptor, 1)[0] = isDirectory ? kDirectoryAttributes : kFileAttributes;
    bytes.write(descriptor + 8, 1)[0] = 1; // link count
    stampDate(bytes, descriptor, now);
    // The descriptor needs one sector; the others of its cluster become the first data sectors.
    // With 4 sectors per cluster that is 768 bytes, so a file up to that size needs no further
    // cluster.
    if (at.clusterSectors > 1)
        appendSegment(bytes, created, created.descriptorSector + 1, at.clusterSectors - 1);

    std::vector<uint8_t> content;
    if (isDirectory) {
        // Every directory begins with ".." (its parent) and "." (itself).
        const auto up = directoryEntry("..", parent.descriptorSector);
        const auto self = directoryEntry(".", created.descriptorSector);
        content.insert(content.end(), up.begin(), up.end());
        content.insert(content.end(), self.begin(), self.end());
    }
    const std::span<const uint8_t> written = isDirectory ? std::span<const uint8_t>(content) : data;
    // Nothing is freed from here on, so each search starts past the cluster allocated before it
    // instead of at the start of the bitmap.
    uint64_t searchFrom = created.descriptorSector / at.clusterSectors + 1;
    // With 4 sectors per cluster, 1000 bytes exceed the first 768, so one cluster is added and the
    // file owns 7 sectors. Empty data adds none.
    while (created.sectors.size() * kSector < written.size()) {
        const uint64_t first = allocateCluster(bytes, searchFrom);
        searchFrom = first / at.clusterSectors + 1;
        appendSegment(bytes, created, first, at.clusterSectors);
    }
    writeContent(bytes, created, written);
    setFileSize(bytes, created, written.size());

    // takeSlot runs before placeRecord's body, so a cluster it adds to the parent is already in
    // the sector list when the record's offset is computed.
    placeRecord(bytes, parent, takeSlot(bytes, parent), directoryEntry(name, created.descriptorSector));
    return bytes;
}

} // namespace yarrow
