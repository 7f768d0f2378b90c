// Finding the OS-9 volume and the HDB-DOS Disk BASIC disks of a raw working image.
#include "Bridge/VolumeDiscovery.h"

#include "Bridge/BackendBytes.h"
#include "Bridge/BackendFailure.h"
#include "Bridge/VolumeBytes.h"
#include "Bridge/VolumeValidation.h"
#include "disk/include/diskimage.h"

namespace yarrow {

namespace {

constexpr unsigned kSegments = 48;
constexpr uint64_t kBootFields = 21; // boot start sector (3 bytes) and boot size (2 bytes)
constexpr uint64_t kBootFieldBytes = 5;
constexpr uint64_t kVolumeName = 31;
constexpr unsigned kVolumeNameBytes = 32;

const char* const kBootBoundary =
    "The external OS-9 boot extent is outside the hard-drive image or crosses its filesystem boundary.";

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return value / divisor + (value % divisor != 0 ? 1 : 0);
}

bool isPowerOfTwo(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool overlaps(uint64_t offset, uint64_t length, const std::vector<ByteRange>& ranges) {
    for (const ByteRange& range : ranges)
        if (offset < range.offset + range.length && range.offset < offset + length)
            return true;
    return false;
}

// The volume name of LSN0: at most 32 bytes from offset 31, each with bit 7 cleared, ended by a
// zero (left out) or by a byte with bit 7 set (kept).
std::string volumeName(std::span<const uint8_t> image) {
    std::string name;
    for (unsigned i = 0; i < kVolumeNameBytes; ++i) {
        const uint8_t byte = uint8_t(be(image, kVolumeName + i, 1));
        if ((byte & 0x7F) == 0) // a zero, also one marked as the last byte, is no character
            break;
        name.push_back(char(byte & 0x7F));
        if (byte & 0x80)
            break;
    }
    return name;
}

// The OS-9 volume at the start of the image, validated, and the boot file it names beyond its
// end; none when LSN0 does not look like one.
bool findOs9Volume(std::span<const uint8_t> image, Volume& volume, std::vector<ByteRange>& bootRanges) {
    if (be(image, 4, 2) == 0 || !isPowerOfTwo(be(image, 6, 2)) || be(image, 6, 2) > 256 ||
        be(image, 8, 3) == 0)
        return false;
    const uint64_t total = be(image, 0, 3);
    if (total < 3 || total * kSector > image.size())
        fail("The OS-9 declared volume extent is outside the image.");
    const uint64_t length = total * kSector;

    // The volume is validated where it lies; only one whose boot file lies outside it is
    // copied, to validate it without the boot fields, as its volume file will hold it.
    Image candidate;
    bootRanges = externalBootRanges(image, length);
    if (bootRanges.empty()) {
        validateOS9(candidate, image.first(length));
    } else {
        candidate.bytes = std::vector<uint8_t>(image.begin(), image.begin() + ptrdiff_t(length));
        std::ranges::fill(candidate.bytes.write(kBootFields, kBootFieldBytes), 0);
        validateOS9(candidate);
    }

    const std::string name = volumeName(image);
    volume.id = "os9:0:" + std::to_string(length);
    volume.format = "os9";
    volume.name = "OS-9 \xE2\x80\x94 " + (name.empty() ? std::string("OS-9 volume") : name);
    volume.offset = 0;
    volume.byteCount = length;
    volume.index = 0;
    return true;
}

bool isDecbDisk(std::span<const uint8_t> image, uint64_t offset) {
    Image slice;
    try {
        validateDECB(slice, image.subspan(offset, kDecbDiskBytes));
    } catch (const BackendFailure&) {
        return false; // not a Disk BASIC disk: skipped, its bytes stay as they are
    }
    return true;
}

} // namespace

std::vector<ByteRange> externalBootRanges(std::span<const uint8_t> image, uint64_t volumeLength) {
    const uint64_t start = be(image, 21, 3);
    const uint64_t size = be(image, 24, 2);
    const uint64_t volumeSectors = volumeLength / kSector;
    const uint64_t imageSectors = image.size() / kSector;
    if (start == 0 || start < volumeSectors)
        return {};

    if (size != 0) {
        const uint64_t sectors = ceilDiv(size, kSector);
        if (start >= imageSectors || sectors > imageSectors - start)
            fail(kBootBoundary);
        return {ByteRange{start * kSector, sectors * kSector}};
    }

    // A boot size of 0: the start names the descriptor of a fragmented boot file.
    if (start >= imageSectors)
        fail(kBootBoundary);
    std::vector<ByteRange> ranges{ByteRange{start * kSector, kSector}};
    const uint64_t descriptor = start * kSector;
    if ((be(image, descriptor, 1) & 0x80) != 0 || be(image, descriptor + 8, 1) == 0)
        fail("The external fragmented OS-9 boot descriptor is invalid.");
    uint64_t gathered = 0;
    for (unsigned i = 0; i < kSegments; ++i) {
        const uint64_t entry = descriptor + 16 + 5 * i;
        const uint64_t segmentStart = be(image, entry, 3);
        const uint64_t count = be(image, entry + 3, 2);
        if (count == 0) {
            if (segmentStart != 0)
                fail("The external fragmented OS-9 boot segment has no length.");
            continue;
        }
        if (segmentStart < volumeSectors || segmentStart >= imageSectors ||
            count > imageSectors - segmentStart)
            fail(kBootBoundary);
        ranges.push_back(ByteRange{segmentStart * kSector, count * kSector});
        gathered += count * kSector;
    }
    if (be(image, descriptor + 9, 4) > gathered)
        fail("The external fragmented OS-9 boot file is shorter than its descriptor.");
    return ranges;
}

std::vector<Volume> discover(std::span<const uint8_t> image) {
    if (image.size() % kSector != 0)
        fail("A raw hard-drive image must contain complete 256-byte sectors.");

    std::vector<Volume> volumes;
    Volume os9;
    std::vector<ByteRange> bootRanges;
    const bool hasOs9 = findOs9Volume(image, os9, bootRanges);
    if (hasOs9)
        volumes.push_back(os9);

    const uint64_t base = hasOs9 ? os9.byteCount : 0;
    const uint64_t rest = image.size() - base;
    const uint64_t slices = rest / kDecbDiskBytes;
    const bool singleDisk = !hasOs9 && rest < 2 * kDecbDiskBytes;
    for (uint64_t i = 0; i < slices; ++i) {
        const uint64_t offset = base + i * kDecbDiskBytes;
        if (overlaps(offset, kDecbDiskBytes, bootRanges) || !isDecbDisk(image, offset))
            continue;
        Volume disk;
        disk.id = "decb:" + std::to_string(offset) + ":" + std::to_string(kDecbDiskBytes);
        disk.format = "decb";
        disk.name = singleDisk ? std::string("Disk BASIC") : "HDB-DOS disk " + std::to_string(i);
        disk.offset = offset;
        disk.byteCount = kDecbDiskBytes;
        disk.index = i;
        volumes.push_back(disk);
    }

    if (volumes.empty())
        fail(
            "No supported OS-9 or Disk BASIC volume was found. Unformatted and foreign regions are preserved "
            "without modification.");
    return volumes;
}

const Volume& selected(const std::vector<Volume>& volumes, const std::string& id) {
    for (const Volume& volume : volumes)
        if (volume.id == id)
            return volume;
    fail("The selected volume no longer matches this image. Reopen the editor and choose it again.");
}

bool isRawContainer(std::span<const uint8_t> file) {
    return cocodisk::_diskimage_identify_bytes(file.data(), file.size(), file.size()) == cocodisk::kFormatRaw;
}

} // namespace yarrow
