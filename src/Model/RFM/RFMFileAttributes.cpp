/*
 * Fills the attribute set from one statx call, for a path or for an open descriptor. Both read
 * overloads end in fromStatx, so they apply the same conversions and both return nothing when the
 * call fails.
 */
#include "Model/RFM/RFMFileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

RFMFileAttributes::TimePoint timePointOf(std::int64_t seconds, std::uint32_t nanoseconds) {
    using namespace std::chrono;
    // The clock's own tick may be coarser than a nanosecond, so the sum needs an explicit cast.
    return RFMFileAttributes::TimePoint(duration_cast<system_clock::duration>(
        std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

RFMFileAttributes::Type typeOf(unsigned mode) {
    if (S_ISREG(mode)) {
        return RFMFileAttributes::Type::regular;
    }
    if (S_ISDIR(mode)) {
        return RFMFileAttributes::Type::directory;
    }
    if (S_ISLNK(mode)) {
        return RFMFileAttributes::Type::symbolicLink;
    }
    return RFMFileAttributes::Type::other;
}

std::optional<RFMFileAttributes> fromStatx(int directoryFD, const char* path, int flags) {
    struct statx info {};
    if (::statx(directoryFD, path, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        return std::nullopt;
    }
    RFMFileAttributes attributes;
    attributes.type = typeOf(info.stx_mode);
    // The mask drops the file type and the set-ID and sticky bits: 0104755 becomes 0755.
    attributes.posixPermissions = info.stx_mode & 0777u;
    attributes.size = static_cast<std::int64_t>(info.stx_size);
    attributes.modificationDate = timePointOf(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // The returned mask tells whether the file system supplied a birth time; without it the
    // creation date stays empty rather than becoming 1970.
    if (info.stx_mask & STATX_BTIME) {
        attributes.creationDate = timePointOf(info.stx_btime.tv_sec, info.stx_btime.tv_nsec);
    }
    return attributes;
}

} // namespace

std::optional<RFMFileAttributes> RFMFileAttributes::read(const std::string& path, bool followLinks) {
    if (path.empty()) {
        return std::nullopt;
    }
    return fromStatx(AT_FDCWD, path.c_str(), followLinks ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::optional<RFMFileAttributes> RFMFileAttributes::read(int fileDescriptor) {
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself, whatever has
    // since happened to the file's name.
    return fromStatx(fileDescriptor, "", AT_EMPTY_PATH);
}
