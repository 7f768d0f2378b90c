// Whole-volume validation of an OS-9 RBF volume held in memory.
#include "Bridge/VolumeValidation.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/EntryNames.h"
#include "Bridge/VolumeBytes.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace yarrow {

namespace {

constexpr uint32_t kReserved = ~uint32_t(0); // owner of the first sector and the bitmap sectors
constexpr unsigned kMaxDepth = 32;
constexpr size_t kMaxNodesBefore = 4095;
constexpr uint64_t kAliasLimit = 1073741824; // 1 GiB of file and allocation bytes
constexpr unsigned kSegments = 48;
constexpr uint64_t kSegmentTable = 16;
constexpr size_t kEntryBytes = 32;
constexpr size_t kEntryNameBytes = 29;

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

bool isPowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Days from 1 January 1970 to the given day of the proleptic Gregorian calendar. A day past
// the end of its month runs on into the next month, as a lenient calendar counts it.
int64_t daysSince1970(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + int64_t(day) - 1;
}

// The descriptor's modification time (year - 1900, month, day, hour, minute) in GMT, or none
// when a field is out of range.
std::optional<double> modificationTime(std::span<const uint8_t> bytes, uint64_t descriptor) {
    const uint64_t year = be(bytes, descriptor + 3, 1);
    const uint64_t month = be(bytes, descriptor + 4, 1);
    const uint64_t day = be(bytes, descriptor + 5, 1);
    const uint64_t hour = be(bytes, descriptor + 6, 1);
    const uint64_t minute = be(bytes, descriptor + 7, 1);
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    const int64_t days = daysSince1970(int64_t(1900 + year), unsigned(month), unsigned(day));
    return double(days * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60);
}

class Os9Validation {
  public:
    Os9Validation(Image& image, std::span<const uint8_t> bytes) : image_(image), bytes_(bytes) {}

    void run() {
        checkGeometry();
        checkBitmap();
        checkBoot();
        fillTotals();
        claimReserved();
        walk(rootDescriptor_, std::string(), std::string(), 0);
        const auto root = image_.nodes.find(std::string());
        if (root == image_.nodes.end() || !root->second.directory)
            fail("The OS-9 root descriptor is not a directory.");
        checkClusters();
    }

  private:
    uint64_t field(uint64_t offset, unsigned width) const { return be(bytes_, offset, width); }

    // Asked only for sectors inside the volume, once checkBitmap has made sure the bitmap covers
    // them all, so the bit is read directly: this runs for every allocated sector.
    bool inUse(uint64_t sector) const {
        const uint64_t cluster = sector / clusterSectors_;
        return (bytes_[kSector + cluster / 8] >> (7 - cluster % 8) & 1) != 0;
    }

    void checkGeometry() {
        total_ = field(0, 3);
        bitmapBytes_ = field(4, 2);
        clusterSectors_ = field(6, 2);
        rootDescriptor_ = field(8, 3);
        const uint64_t sectorsPerTrack = field(17, 2);
        const bool tarn = bytes_.size() >= 100 && bytes_[96] == 'T' && bytes_[97] == 'a' &&
                          bytes_[98] == 'r' && bytes_[99] == 'n';
        const uint64_t track0Sectors = field(tarn ? 75 : 74, 2);
        const uint64_t sectorSize = field(104, 2);
        const bool valid = total_ != 0 && total_ * kSector == bytes_.size() && clusterSectors_ <= 256 &&
                           isPowerOfTwo(clusterSectors_) && rootDescriptor_ != 0 &&
                           rootDescriptor_ < total_ &&
                           (sectorSize == 0 || sectorSize == 1 || sectorSize == 256) &&
                           sectorsPerTrack != 0 && (track0Sectors == 0 || track0Sectors == sectorsPerTrack);
        if (!valid)
            fail("The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image.");
    }

    void checkBitmap() {
        clusters_ = ceilDiv(total_, clusterSectors_);
        bitmapSectors_ = ceilDiv(bitmapBytes_, kSector);
        if (bitmapBytes_ < ceilDiv(clusters_, 8) || bitmapBytes_ > bytes_.size() - kSector ||
            bitmapSectors_ + 1 >= total_)
            fail("The OS-9 allocation bitmap is truncated.");
    }

    void checkBoot() {
        const uint64_t start = field(21, 3);
        const uint64_t size = field(24, 2);
        if (start == 0) {
            if (size != 0)
                fail("The OS-9 boot extent has no starting sector.");
            return;
        }
        const uint64_t sectors = size != 0 ? ceilDiv(size, kSector) : 1;
        if (start >= total_ || sectors > total_ - start)
            fail("The OS-9 boot extent is outside the volume.");
        for (uint64_t s = start; s < start + sectors; ++s)
            if (!inUse(s))
                fail("An OS-9 boot sector is marked free in the allocation bitmap.");
        if (size == 0)
            checkFragmentedBoot(start * kSector);
    }

    // A boot size of 0 makes the boot sector the descriptor of a fragmented boot file.
    void checkFragmentedBoot(uint64_t descriptor) {
        uint64_t gathered = 0;
        forEachSegment(descriptor, "The fragmented OS-9 boot segment is invalid.",
                       "The fragmented OS-9 boot segment is outside the volume.",
                       [&](uint64_t start, uint64_t count) {
                           for (uint64_t s = start; s < start + count; ++s)
                               if (!inUse(s))
                                   fail("A fragmented OS-9 boot sector is marked free.");
                           gathered += count * kSector;
                       });
        if (field(descriptor + 9, 4) > gathered)
            fail("The fragmented OS-9 boot file is shorter than its descriptor.");
    }

    void fillTotals() {
        image_.decb = false;
        image_.capacity = total_ * kSector;
        image_.allocationUnit = clusterSectors_ * kSector;
        image_.free = 0;
        for (uint64_t k = 0; k < clusters_; ++k)
            if (!inUse(k * clusterSectors_))
                image_.free += std::min(clusterSectors_, total_ - k * clusterSectors_) * kSector;
    }

    void claimReserved() {
        owners_.assign(total_, 0);
        for (uint64_t s = 0; s <= bitmapSectors_; ++s) {
            if (!inUse(s))
                fail("OS-9 reserved sectors are marked free.");
            owners_[s] = kReserved;
        }
    }

    void walk(uint64_t descriptorSector, const std::string& path, const std::string& parentPath,
              unsigned depth) {
        if (descriptorSector == 0 || descriptorSector >= total_ || depth > kMaxDepth ||
            image_.nodes.size() > kMaxNodesBefore)
            fail("The OS-9 directory tree exceeds safe bounds.");
        const uint64_t descriptor = descriptorSector * kSector;

        Node node;
        node.path = path;
        node.parentPath = parentPath;
        const size_t slash = path.rfind('/');
        node.name = slash == std::string::npos ? path : path.substr(slash + 1);
        node.descriptorSector = descriptorSector;
        node.attributes = uint32_t(field(descriptor, 1));
        node.directory = (node.attributes & 0x80) != 0;
        node.group = uint32_t(field(descriptor + 1, 1));
        node.owner = uint32_t(field(descriptor + 2, 1));
        node.modified = modificationTime(bytes_, descriptor);

        // Other tools leave a directory's link count at 0, and the file-system layer reads and
        // edits such directories as if it were 1; a file still needs a link.
        const uint64_t size = field(descriptor + 9, 4);
        if (size > bytes_.size() || (field(descriptor + 8, 1) == 0 && !node.directory))
            fail("The OS-9 descriptor has invalid length or link count.");
        if (aliased_ + size > kAliasLimit)
            fail("The OS-9 tree contains too many aliased file bytes.");

        const bool firstVisit = visited_.insert(descriptorSector).second;
        if (firstVisit) {
            if (owners_[descriptorSector] != 0 || !inUse(descriptorSector))
                fail("The OS-9 descriptor overlaps another allocation or is marked free.");
            owners_[descriptorSector] = uint32_t(descriptorSector);
        }
        if (gatherSegments(node, descriptor, size, firstVisit) < size)
            fail("The OS-9 file is shorter than its descriptor claims.");
        if (node.directory)
            node.bytes.resize(size);
        node.size = size;

        const auto [added, inserted] = image_.nodes.emplace(lower(path), std::move(node));
        if (!inserted)
            fail("The OS-9 directory contains duplicate names.");
        if (added->second.directory)
            walkDirectory(added->second, depth);
    }

    // Claims the node's sectors and returns how many bytes they hold. A directory keeps its
    // content (the walk and the edits read its entries); a file's content is read from its
    // sectors when it is needed (Image::content).
    uint64_t gatherSegments(Node& node, uint64_t descriptor, uint64_t size, bool firstVisit) {
        uint64_t gathered = 0;
        forEachSegment(descriptor, "The OS-9 segment has no length.",
                       "The OS-9 file segment is outside the image.", [&](uint64_t start, uint64_t count) {
                           for (uint64_t s = start; s < start + count; ++s) {
                               // A sector the file names twice is caught on the descriptor's first visit, by
                               // the owner its first mention gave it; a later visit reads the same segments.
                               if (!inUse(s) || (firstVisit && owners_[s] != 0))
                                   fail("The OS-9 file allocation is cross-linked or marked free.");
                               if (firstVisit)
                                   owners_[s] = uint32_t(node.descriptorSector);
                               node.sectors.push_back(s);
                           }
                           const uint64_t segmentBytes = count * kSector;
                           if (aliased_ + segmentBytes > kAliasLimit)
                               fail("The OS-9 tree contains too many aliased allocation bytes.");
                           aliased_ += segmentBytes;
                           const uint64_t take = std::min(segmentBytes, size - std::min(size, gathered));
                           if (node.directory) {
                               const auto from = bytes_.begin() + ptrdiff_t(start * kSector);
                               node.bytes.insert(node.bytes.end(), from, from + ptrdiff_t(take));
                           }
                           gathered += take;
                       });
        return gathered;
    }

    // Walks the segment table of the file descriptor at byte `descriptor`: an unused entry (no
    // length) must have no start, and a used one must lie inside the volume (else fail with
    // noLength or outside); each used segment goes to visit(start, count), in table order.
    template <typename Visit>
    void forEachSegment(uint64_t descriptor, const char* noLength, const char* outside, Visit&& visit) {
        for (unsigned i = 0; i < kSegments; ++i) {
            const uint64_t entry = descriptor + kSegmentTable + 5 * i;
            const uint64_t start = field(entry, 3);
            const uint64_t count = field(entry + 3, 2);
            if (count == 0) {
                if (start != 0)
                    fail(noLength);
                continue;
            }
            if (start == 0 || start >= total_ || count > total_ - start)
                fail(outside);
            visit(start, count);
        }
    }

    void walkDirectory(const Node& directory, unsigned depth) {
        const uint64_t sector = directory.descriptorSector;
        if (!allDirectories_.insert(sector).second || !activeDirectories_.insert(sector).second ||
            directory.size % kEntryBytes != 0)
            fail("The OS-9 directory is cyclic or has an invalid size.");
        // The node stays in place in the map while children are added; its bytes are not
        // changed by the walk below.
        const std::vector<uint8_t>& entries = directory.bytes;
        const std::string& path = directory.path;
        for (size_t entry = 0; entry + kEntryBytes <= entries.size(); entry += kEntryBytes) {
            if (entries[entry] == 0)
                continue;
            std::string entryName;
            bool terminated = false;
            for (size_t i = 0; i < kEntryNameBytes && !terminated; ++i) {
                const uint8_t byte = entries[entry + i];
                entryName.push_back(char(byte & 0x7F));
                terminated = (byte & 0x80) != 0;
            }
            if (!terminated)
                fail("An OS-9 directory name is not terminated.");
            const uint64_t child = be(entries, entry + kEntryNameBytes, 3);
            if (child == 0 || child >= total_)
                fail("An OS-9 directory entry points outside the image.");
            if (entryName == "." || entryName == "..")
                continue;
            const std::string checked = name(entryName, false);
            walk(child, joinPath(path, checked), path, depth + 1);
        }
        activeDirectories_.erase(sector);
    }

    void checkClusters() const {
        std::vector<uint32_t> clusterOwners(clusters_, 0);
        for (uint64_t s = bitmapSectors_ + 1; s < total_; ++s) {
            const uint32_t owner = owners_[s];
            if (owner == 0 || owner == kReserved)
                continue;
            uint32_t& recorded = clusterOwners[s / clusterSectors_];
            if (recorded != 0 && recorded != owner)
                fail("OS-9 files share an allocation cluster.");
            recorded = owner;
        }
    }

    Image& image_;
    std::span<const uint8_t> bytes_;
    uint64_t total_ = 0;
    uint64_t bitmapBytes_ = 0;
    uint64_t clusterSectors_ = 1;
    uint64_t rootDescriptor_ = 0;
    uint64_t clusters_ = 0;
    uint64_t bitmapSectors_ = 0;
    // Per sector: 0, kReserved, or the descriptor that claimed it (sector numbers have 24 bits).
    std::vector<uint32_t> owners_;
    std::unordered_set<uint64_t> visited_;
    std::set<uint64_t> activeDirectories_;
    std::set<uint64_t> allDirectories_;
    uint64_t aliased_ = 0;
};

} // namespace

void validateOS9(Image& image) {
    validateOS9(image, image.bytes);
}

void validateOS9(Image& image, std::span<const uint8_t> bytes) {
    image.nodes.clear();
    Os9Validation(image, bytes).run();
}

} // namespace yarrow
