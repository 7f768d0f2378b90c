/*
 * Captures what an image file looked like at one moment, stores that as a fixed-length byte
 * record, and later judges whether the file found now still matches. The stat results are combined
 * with a size and digest supplied by the caller, and records are written in the newer layout while
 * both layouts can be read. A record of the older kind comes back without a modification time or
 * digest, and the comparison then falls back to the inode alone. The wording for the user is built
 * on that comparison, with a shorter file reported in its own words.
 */
#include "Model/Drives/ImageFileIdentity.h"

#include <cstring>
#include <sys/stat.h>

#include "common/LittleEndian.h"

namespace {

// The first kind of record kept the device, the inode and the size; the second the inode, the size,
// the modification time and the digest.
constexpr char firstMagic[8] = {'T', 'S', 'I', 'M', 'G', 'I', 'D', '1'};
constexpr char magic[8] = {'T', 'S', 'I', 'M', 'G', 'I', 'D', '2'};
// 8 + 3 * 8 = 32 bytes, against 8 + 4 * 8 = 40 for the second kind, so length and magic together
// tell the layouts apart.
constexpr std::size_t firstEncodedSize = sizeof firstMagic + 3 * 8;
constexpr std::size_t encodedSize = sizeof magic + 4 * 8;

// "161,280": bytes with thousands separators, as the rest of the program shows sizes.
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right so that an inserted comma never shifts a position still to come. The
    // index is signed because a number under three digits starts below zero; "161280" gets its
    // comma at 3 and the loop ends at 0, leaving no leading comma.
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(std::size_t(at), ",");
    }
    return digits;
}

} // namespace

std::optional<ImageFileIdentity> ImageFileIdentity::of(const std::string& path, std::uint64_t size,
                                                       std::uint64_t digest) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const std::int64_t modified =
        std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + std::int64_t(status.st_mtim.tv_nsec);
    // The size is the caller's, not the one stat reports, so it belongs to the same bytes as the
    // digest.
    return ImageFileIdentity{std::uint64_t(status.st_ino), size, modified, digest};
}

namespace {

void append(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    common::littleEndian::append(bytes, value, 8);
}

std::uint64_t numberAt(std::span<const std::uint8_t> bytes, std::size_t field) {
    // Field 2 starts at 8 + 16 = 24. Both magics are 8 bytes long, so the offsets hold for either
    // layout; decode has checked the length before any field is read.
    return common::littleEndian::read(bytes, sizeof magic + 8 * field, 8);
}

} // namespace

std::vector<std::uint8_t> ImageFileIdentity::encoded() const {
    std::vector<std::uint8_t> bytes(std::begin(magic), std::end(magic));
    append(bytes, inode);
    append(bytes, size);
    append(bytes, std::uint64_t(modified.value_or(0)));
    append(bytes, digest.value_or(0));
    return bytes;
}

std::optional<ImageFileIdentity> ImageFileIdentity::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() == encodedSize && std::memcmp(bytes.data(), magic, sizeof magic) == 0) {
        return ImageFileIdentity{numberAt(bytes, 0), numberAt(bytes, 1), std::int64_t(numberAt(bytes, 2)),
                                 numberAt(bytes, 3)};
    }
    if (bytes.size() == firstEncodedSize && std::memcmp(bytes.data(), firstMagic, sizeof firstMagic) == 0) {
        // The device (field 0) is read past.
        return ImageFileIdentity{numberAt(bytes, 1), numberAt(bytes, 2), std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

bool ImageFileIdentity::holdsSameContents(const ImageFileIdentity& now) const {
    if (!digest || !modified) {
        return inode == now.inode;
    }
    if (inode == now.inode && size == now.size && modified == now.modified) {
        return true;
    }
    // Reached when the file was moved, copied or touched: equal bytes still count as the same
    // contents.
    return now.digest == digest;
}

std::string imageFileProblem(const std::optional<ImageFileIdentity>& before, const ImageFileIdentity& now) {
    std::string problem;
    // Tested before the general comparison, which would call a truncated file replaced. Records of
    // either kind carry the inode and size this needs.
    if (before && before->inode == now.inode && now.size < before->size) {
        problem = "The image file is shorter than when it was last used (" + grouped(now.size) + " of " +
                  grouped(before->size) + " bytes).";
    } else if (before && !before->holdsSameContents(now)) {
        problem = "The image file was replaced since it was last used.";
    }
    // Added to an earlier problem rather than replacing it. 161,280 bytes are exactly 630 sectors
    // and pass, 161,281 leave one byte over, and an empty file passes.
    if (now.size % 256 != 0) {
        problem += (problem.empty() ? "The image file's " : " Its ") + grouped(now.size) +
                   " bytes are not a whole number of 256-byte sectors.";
    }
    return problem;
}
