/*
 * Builds OS-9 and Disk BASIC volumes and single 6809 modules as byte vectors in memory.
 * Os9Builder's constructor lays down LSN0, the bitmap and the root; allocate() then hands out
 * clusters in rising order, and files and directories are linked into an existing parent by
 * addEntry(). DecbBuilder likewise takes directory slots and granules in rising order and chains
 * them in the granule table. Neither takes back space, so positions depend only on the order of
 * calls.
 */
#include "VolumeBuilders.h"

#include "disk/include/os9module.h"

#include <algorithm>
#include <stdexcept>

namespace volumes {

// Stores big-endian and drops higher bits: 0x12345 becomes 0x23 0x45. at() throws if the field
// would pass the end. put24() and put32() write their top byte and hand the rest down to here.
void put16(Bytes& bytes, size_t offset, uint32_t value) {
    bytes.at(offset) = uint8_t(value >> 8);
    bytes.at(offset + 1) = uint8_t(value);
}

void put24(Bytes& bytes, size_t offset, uint32_t value) {
    bytes.at(offset) = uint8_t(value >> 16);
    put16(bytes, offset + 1, value);
}

void put32(Bytes& bytes, size_t offset, uint32_t value) {
    bytes.at(offset) = uint8_t(value >> 24);
    put24(bytes, offset + 1, value);
}

Os9Builder::Os9Builder(uint32_t totalSectors, uint16_t clusterSectors, const std::string& volumeName)
    : bytes_(size_t(totalSectors) * 256, 0), total_(totalSectors), cluster_(clusterSectors) {
    // Each division rounds up. The default 630 sectors in clusters of one give 630 clusters, 79
    // bitmap bytes and one bitmap sector; the last 2 of those 632 bits have no cluster.
    const uint32_t clusters = (total_ + cluster_ - 1) / cluster_;
    bitmapBytes_ = (clusters + 7) / 8;
    const uint32_t bitmapSectors = (bitmapBytes_ + 255) / 256;

    put24(bytes_, 0, total_);
    bytes_[3] = 18;
    put16(bytes_, 4, bitmapBytes_);
    put16(bytes_, 6, cluster_);
    bytes_[16] = 0x02;
    put16(bytes_, 17, 18);
    // The last character carries the high bit to end the name, so the k of "Test Disk" is stored
    // as 0xEB. A name of 32 characters or more fills the field and gets no mark.
    for (size_t i = 0; i < volumeName.size() && i < 32; ++i)
        bytes_[31 + i] = uint8_t(volumeName[i]);
    if (!volumeName.empty() && volumeName.size() < 32)
        bytes_[31 + volumeName.size() - 1] |= 0x80;
    put16(bytes_, 74, 18);
    bytes_[77] = 8;
    // Bits past the last cluster stand for sectors that do not exist: in use.
    for (uint32_t c = clusters; c < bitmapBytes_ * 8; ++c)
        bytes_[256 + c / 8] |= uint8_t(0x80 >> (c % 8));

    // Must come before the first allocate(), which starts from next_. With the default sizes LSN0
    // and the bitmap take sectors 0 and 1, the root descriptor is 2 and its entries occupy 3 to 6.
    next_ = 0;
    allocate(1 + bitmapSectors); // LSN0 and the bitmap
    root_ = allocate(1);
    const uint32_t data = allocate(4);
    bytes_[descriptor(root_)] = 0xBF;
    bytes_[descriptor(root_) + 8] = 1;
    // Needed before addEntry(), which finds the directory's data through segment 0.
    setSegment(root_, 0, data, 4);
    put24(bytes_, 8, root_);
    addEntry(root_, "..", root_);
    addEntry(root_, ".", root_);
}

// One bit stands for a whole cluster, highest bit first, so clearing it for one sector frees its
// neighbours in the cluster too. With one-sector clusters, sector 10 is bit 0x20 of byte 257.
void Os9Builder::setInUse(uint32_t sector, bool used) {
    const uint32_t c = sector / cluster_;
    const uint8_t bit = uint8_t(0x80 >> (c % 8));
    if (used)
        bytes_[256 + c / 8] |= bit;
    else
        bytes_[256 + c / 8] &= uint8_t(~bit);
}

uint32_t Os9Builder::allocate(uint32_t sectors) {
    const uint32_t first = next_;
    const uint32_t clusters = std::max<uint32_t>(1, (sectors + cluster_ - 1) / cluster_);
    // Checked before any bit is set, so a throw leaves the bitmap and next_ unchanged. Even a
    // request for 0 sectors takes one cluster.
    if (first + clusters * cluster_ > total_)
        throw std::runtime_error("test volume full");
    for (uint32_t c = 0; c < clusters; ++c)
        setInUse(first + c * cluster_, true);
    next_ += clusters * cluster_;
    return first;
}

uint32_t Os9Builder::addFile(uint32_t directory, const std::string& name, const Bytes& content,
                             uint8_t attributes) {
    const uint32_t fd = allocate(1);
    bytes_[descriptor(fd)] = attributes;
    bytes_[descriptor(fd) + 8] = 1;
    setSize(fd, uint32_t(content.size()));
    if (!content.empty()) {
        const uint32_t sectors = uint32_t((content.size() + 255) / 256);
        const uint32_t data = allocate(sectors);
        // One segment holds at most 65535 sectors.
        for (uint32_t done = 0, index = 0; done < sectors; ++index) {
            // The count field has 16 bits. A run of 70000 sectors becomes two segments, of 65535
            // and 4465, the second starting where the first ends.
            const uint32_t count = std::min<uint32_t>(65535, sectors - done);
            setSegment(fd, index, data + done, uint16_t(count));
            done += count;
        }
        std::copy(content.begin(), content.end(), bytes_.begin() + ptrdiff_t(data) * 256);
    }
    addEntry(directory, name, fd);
    return fd;
}

uint32_t Os9Builder::addDirectory(uint32_t parent, const std::string& name, uint16_t sectors) {
    const uint32_t fd = allocate(1);
    const uint32_t data = allocate(sectors);
    bytes_[descriptor(fd)] = 0xBF;
    bytes_[descriptor(fd) + 8] = 1;
    setSegment(fd, 0, data, sectors);
    // The new directory gets its own two entries first, then its parent gets the entry that names
    // it. Its size starts at 0, so ".." lands at offset 0 and "." at 32.
    addEntry(fd, "..", parent);
    addEntry(fd, ".", fd);
    addEntry(parent, name, fd);
    return fd;
}

uint32_t Os9Builder::entrySize(uint32_t directory) const {
    const size_t d = descriptor(directory) + 9;
    return uint32_t(bytes_[d]) << 24 | uint32_t(bytes_[d + 1]) << 16 | uint32_t(bytes_[d + 2]) << 8 |
           bytes_[d + 3];
}

// The directory's size doubles as the append position: at size 64 the entry goes to offset 64 and
// the size becomes 96. Entries must fit in segment 0, and a name must have 1 to 29 characters,
// because the descriptor's LSN starts at byte 29.
void Os9Builder::addEntry(uint32_t directory, const std::string& name, uint32_t fd) {
    const uint32_t size = entrySize(directory);
    const size_t entry = size_t(segmentStart(directory, 0)) * 256 + size;
    for (size_t i = 0; i < name.size(); ++i)
        bytes_.at(entry + i) = uint8_t(name[i]);
    bytes_.at(entry + name.size() - 1) |= 0x80;
    put24(bytes_, entry + 29, fd);
    setSize(directory, size + 32);
}

// Segments are 5 bytes each from byte 16 of the descriptor: a 3-byte start, then a 2-byte count.
// Segment 1 thus begins at byte 21.
void Os9Builder::setSegment(uint32_t fd, unsigned index, uint32_t start, uint16_t count) {
    put24(bytes_, descriptor(fd) + 16 + 5 * index, start);
    put16(bytes_, descriptor(fd) + 19 + 5 * index, count);
}

uint32_t Os9Builder::segmentStart(uint32_t fd, unsigned index) const {
    const size_t s = descriptor(fd) + 16 + 5 * index;
    return uint32_t(bytes_[s]) << 16 | uint32_t(bytes_[s + 1]) << 8 | bytes_[s + 2];
}

void Os9Builder::setSize(uint32_t fd, uint32_t size) {
    put32(bytes_, descriptor(fd) + 9, size);
}

void Os9Builder::setDate(uint32_t fd, uint8_t year, uint8_t month, uint8_t day, uint8_t hour,
                         uint8_t minute) {
    const uint8_t date[5] = {year, month, day, hour, minute};
    std::copy(date, date + 5, bytes_.begin() + ptrdiff_t(descriptor(fd)) + 3);
}

// 0xFF marks a free granule in the table and a never-used entry in the directory, so this fill
// leaves an empty disk. Only the table's bytes after its 68 granule entries are then zeroed.
DecbBuilder::DecbBuilder(unsigned supplementaryTracks) : bytes_(161280 + 4608 * supplementaryTracks, 0xFF) {
    std::fill_n(bytes_.begin() + ptrdiff_t(kGranuleTable) + 68, 256 - 68, 0);
}

// Two granules share a track, and track 17, which holds the table and directory, is skipped.
// Granule 33 is the second half of track 16; granule 34 starts track 18, at 82944.
size_t DecbBuilder::granuleOffset(unsigned granule) {
    return (granule / 2 + (granule > 33 ? 1 : 0)) * 4608 + (granule % 2) * 2304;
}

unsigned DecbBuilder::addFile(const std::string& name, const std::string& extension, const Bytes& content,
                              uint8_t fileType, uint8_t ascii) {
    const unsigned slot = nextSlot_++;
    const size_t e = entry(slot);
    std::fill_n(bytes_.begin() + ptrdiff_t(e), 32, 0);
    std::fill_n(bytes_.begin() + ptrdiff_t(e), 11, ' ');
    // The fields hold 8 and 3 characters. Longer arguments would run into the bytes that follow.
    std::copy(name.begin(), name.end(), bytes_.begin() + ptrdiff_t(e));
    std::copy(extension.begin(), extension.end(), bytes_.begin() + ptrdiff_t(e) + 8);
    bytes_[e + 11] = fileType;
    bytes_[e + 12] = ascii;

    const size_t granules = std::max<size_t>(1, (content.size() + 2303) / 2304);
    const unsigned first = nextGranule_;
    for (size_t i = 0; i < granules; ++i) {
        const unsigned g = nextGranule_++;
        const size_t from = i * 2304;
        const size_t take = std::min<size_t>(2304, content.size() > from ? content.size() - from : 0);
        std::copy_n(content.begin() + ptrdiff_t(from), take, bytes_.begin() + ptrdiff_t(granuleOffset(g)));
        if (i + 1 < granules) {
            table(g) = uint8_t(g + 1);
        } else {
            const size_t inLast = content.size() - from; // 0 to 2304 bytes
            const unsigned sectors = unsigned(std::max<size_t>(1, (inLast + 255) / 256));
            const unsigned lastBytes = inLast == 0 ? 0 : unsigned(inLast - (sectors - 1) * 256);
            // The last granule's entry is 0xC0 plus its used sectors. For 5000 bytes, two granules
            // leave 392, so the third gets 0xC2 and 136 bytes in its last sector. An empty file
            // takes one granule, with 0xC0 and a count of 0.
            table(g) = uint8_t(0xC0 + (inLast == 0 ? 0 : sectors));
            put16(bytes_, e + 14, lastBytes);
        }
    }
    bytes_[e + 13] = uint8_t(first);
    return slot;
}

Bytes module6809(const std::string& name, uint16_t size) {
    Bytes module(size, 0x12);
    module[0] = 0x87;
    module[1] = 0xCD;
    put16(module, 2, size);
    put16(module, 4, 13);
    module[6] = 0x11; // program, 6809 object code
    module[7] = 0x81;
    uint8_t parity = 0;
    // Runs once the eight header bytes are final. Storing the complement makes the XOR of all nine
    // bytes 0xFF.
    for (int i = 0; i < 8; ++i)
        parity ^= module[i];
    module[8] = uint8_t(~parity);
    for (size_t i = 0; i < name.size(); ++i)
        module[13 + i] = uint8_t(name[i]);
    module[13 + name.size() - 1] |= 0x80;
    // Comes last because the CRC covers everything before its own 3 bytes, name included. It
    // starts from all ones and is stored complemented. At the default size of 32 this leaves bytes
    // 13 to 28 for the name, 16 characters at most.
    unsigned char crc[3] = {0xFF, 0xFF, 0xFF};
    cocodisk::_os9_crc_compute(module.data(), size - 3, crc);
    for (int i = 0; i < 3; ++i)
        module[size - 3 + i] = uint8_t(~crc[i]);
    return module;
}

} // namespace volumes
