#include "Model/Drives/ImageFileIdentity.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr char magic[8] = {'T', 'S', 'I', 'M', 'G', 'I', 'D', '1'};
constexpr std::size_t encodedSize = sizeof magic + 3 * 8;

// "161,280": bytes with thousands separators, as the rest of the program shows sizes.
std::string grouped(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (std::ptrdiff_t at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(std::size_t(at), ",");
    }
    return digits;
}

} // namespace

std::optional<ImageFileIdentity> ImageFileIdentity::of(const std::string& path, std::uint64_t size) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return ImageFileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), size};
}

std::vector<std::uint8_t> ImageFileIdentity::encoded() const {
    std::vector<std::uint8_t> bytes(std::begin(magic), std::end(magic));
    for (std::uint64_t value : {device, inode, size}) {
        for (unsigned i = 0; i < 8; ++i) {
            bytes.push_back(std::uint8_t(value >> (8 * i)));
        }
    }
    return bytes;
}

std::optional<ImageFileIdentity> ImageFileIdentity::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != encodedSize || std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
        return std::nullopt;
    }
    std::uint64_t values[3] = {};
    for (std::size_t field = 0; field < 3; ++field) {
        for (unsigned i = 0; i < 8; ++i) {
            values[field] |= std::uint64_t(bytes[sizeof magic + 8 * field + i]) << (8 * i);
        }
    }
    return ImageFileIdentity{values[0], values[1], values[2]};
}

std::string imageFileProblem(const std::optional<ImageFileIdentity>& before, const ImageFileIdentity& now) {
    std::string problem;
    if (before && (before->device != now.device || before->inode != now.inode)) {
        problem = "The image file was replaced since it was last used.";
    } else if (before && now.size < before->size) {
        problem = "The image file is shorter than when it was last used (" + grouped(now.size) + " of " +
                  grouped(before->size) + " bytes).";
    }
    if (now.size % 256 != 0) {
        problem += (problem.empty() ? "The image file's " : " Its ") + grouped(now.size) +
                   " bytes are not a whole number of 256-byte sectors.";
    }
    return problem;
}
