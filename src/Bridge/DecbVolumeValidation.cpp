// Whole-volume validation of a Disk BASIC disk held in memory.
#include "Bridge/VolumeValidation.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"

#include <unordered_set>

namespace yarrow {

namespace {

constexpr uint64_t kDiskBytes = 161280;  // 35 tracks of 18 sectors of 256 bytes
constexpr uint64_t kTrackBytes = 4608;   // 18 sectors
constexpr uint64_t kGranuleBytes = 2304; // 9 sectors
constexpr unsigned kGranules = 68;
constexpr uint64_t kGranuleTable = 78592; // track 17, sector 2
constexpr uint64_t kDirectory = 78848;    // track 17, sector 3
constexpr unsigned kEntries = 72;
constexpr uint64_t kEntryBytes = 32;
// A table byte below 68 names the next granule of the chain, 192 to 201 ends the chain with its
// count of used sectors (0 to 9) in the low six bits, and 255 marks a free granule.
constexpr uint8_t kFree = 255;
constexpr uint8_t kLastGranule = 192;
constexpr uint8_t kLastGranuleHighest = 201;

// File offset of granule g: two granules per track, track 17 (the directory track) skipped.
uint64_t granuleOffset(unsigned granule) {
    // Granule 33 is the second half of track 16, at 16 * 4608 + 2304 = 76032; granule 34 is pushed
    // past track 17, to 18 * 4608 = 82944. The last one, 67, ends at 161280, exactly the smallest
    // accepted image.
    return (granule / 2 + (granule > 33 ? 1 : 0)) * kTrackBytes + (granule % 2) * kGranuleBytes;
}

// Fills image_ in two passes over bytes_: first the granule table, for free space and sound
// chains, then the directory, for one node per file. Any inconsistency ends the run through `fail`
// with image_ only partly filled, so its contents mean something only after a normal return.
// bytes_ is a view and must outlive the object.
class DecbValidation {
  public:
    DecbValidation(Image& image, std::span<const uint8_t> bytes) : image_(image), bytes_(bytes) {}

    void run() {
        // Comes first because every offset used later is fixed: once this holds, the table, the
        // directory and all 68 granules lie inside the bytes.
        if (bytes_.size() < kDiskBytes || bytes_.size() % kTrackBytes != 0)
            fail("Disk BASIC editing requires a complete 35-track raw filesystem, optionally followed by "
                 "whole "
                 "supplementary tracks. Other image layouts are preserved but cannot be edited here.");
        image_.decb = true;
        image_.allocationUnit = kGranuleBytes;
        image_.capacity = kGranules * kGranuleBytes;
        image_.free = 0;
        // Each granule in use is followed to its terminator even when no directory entry leads to
        // it, so a damaged chain refuses the volume whether or not a file uses it.
        for (unsigned g = 0; g < kGranules; ++g) {
            if (tableByte(g) == kFree)
                image_.free += kGranuleBytes;
            else
                chain(g);
        }

        Node root;
        root.directory = true;
        image_.nodes.emplace(std::string(), std::move(root));

        for (unsigned i = 0; i < kEntries; ++i)
            addEntry(kDirectory + i * kEntryBytes);
    }

  private:
    uint8_t tableByte(unsigned granule) const { return uint8_t(be(bytes_, kGranuleTable + granule, 1)); }

    // The granules of the chain that starts at `granule`, in file order.
    std::vector<unsigned> chain(uint64_t granule) const {
        std::vector<unsigned> granules;
        std::unordered_set<uint64_t> met;
        for (;;) {
            // Remembering the granules met keeps a table that points back into its own chain from
            // looping forever.
            if (granule >= kGranules || !met.insert(granule).second)
                fail("The Disk BASIC allocation chain is out of range or cyclic.");
            granules.push_back(unsigned(granule));
            const uint8_t next = tableByte(unsigned(granule));
            if (next >= kLastGranule) {
                // A free granule (255) inside a chain is no terminator either.
                if (next > kLastGranuleHighest)
                    fail("The Disk BASIC allocation chain has an invalid terminator.");
                return granules;
            }
            if (next >= kGranules)
                fail("The Disk BASIC allocation chain has an invalid terminator.");
            granule = next;
        }
    }

    // The bytes at `offset` with trailing spaces removed.
    std::string padded(uint64_t offset, unsigned width) const {
        if (offset > bytes_.size() || width > bytes_.size() - offset)
            fail("The disk image contains a truncated structure.");
        std::string field(bytes_.begin() + ptrdiff_t(offset), bytes_.begin() + ptrdiff_t(offset + width));
        while (!field.empty() && field.back() == ' ')
            field.pop_back();
        return field;
    }

    void addEntry(uint64_t entry) {
        const uint64_t first = be(bytes_, entry, 1);
        // 0 marks a deleted entry and 255 one never used. Either skips just this entry; the ones
        // after it are still read.
        if (first == 0 || first == 255)
            return;

        std::string entryName = padded(entry, 8);
        const std::string extension = padded(entry + 8, 3);
        if (!extension.empty())
            entryName += "." + extension;
        Node node;
        node.path = name(entryName, true);
        node.name = node.path;

        node.fileType = uint32_t(be(bytes_, entry + 11, 1));
        node.ascii = uint32_t(be(bytes_, entry + 12, 1));
        if (node.fileType > 3 || (node.ascii != 0 && node.ascii != 255))
            fail("The Disk BASIC file has unsupported type or encoding metadata.");

        const std::vector<unsigned> granules = chain(be(bytes_, entry + 13, 1));
        const uint64_t sectorsInLast = tableByte(granules.back()) & 0x3F;
        const uint64_t lastSectorBytes = be(bytes_, entry + 14, 2);
        if (lastSectorBytes > 256 || (sectorsInLast == 0 && lastSectorBytes != 0))
            fail("The Disk BASIC last-sector length is invalid.");
        // The last granule counts its full sectors plus the bytes of its final one. Three granules
        // ending in table byte 195 (3 sectors) with 100 bytes in the last sector give 2 * 2304 + 2
        // * 256 + 100 = 5220.
        const uint64_t length = (granules.size() - 1) * kGranuleBytes +
                                (sectorsInLast != 0 ? (sectorsInLast - 1) * 256 : 0) + lastSectorBytes;

        for (unsigned granule : granules) {
            // claimed_ lasts over all entries, while the set inside chain lasts for one walk: this
            // is where a granule reached from two files shows up.
            if (!claimed_.insert(granule).second)
                fail("Two Disk BASIC files share an allocation granule.");
            const auto from = bytes_.begin() + ptrdiff_t(granuleOffset(granule));
            node.bytes.insert(node.bytes.end(), from, from + ptrdiff_t(kGranuleBytes));
        }
        if (node.bytes.size() < length)
            fail("The Disk BASIC file length exceeds its allocation.");
        node.bytes.resize(length);
        node.size = length;

        // Built before the node is moved from. Lower case makes lookups ignore case.
        const std::string key = lower(node.path);
        if (!image_.nodes.emplace(key, std::move(node)).second)
            fail("The Disk BASIC directory has duplicate names.");
    }

    Image& image_;
    std::span<const uint8_t> bytes_;
    std::unordered_set<unsigned> claimed_; // granules of the files met so far
};

} // namespace

void validateDECB(Image& image) {
    validateDECB(image, image.bytes);
}

void validateDECB(Image& image, std::span<const uint8_t> bytes) {
    // Nodes of an earlier validation would otherwise collide with the new ones and be reported as
    // duplicate names.
    image.nodes.clear();
    DecbValidation(image, bytes).run();
}

} // namespace yarrow
