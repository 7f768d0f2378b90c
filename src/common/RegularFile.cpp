#include "common/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileDescriptor.h"
#include "common/FileFailure.h"

namespace common {

namespace {

void requireRegular(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) {
        throw FileFailure(FileFailure::Kind::system, path, EISDIR);
    }
    if (S_ISLNK(info.st_mode)) {
        throw FileFailure(FileFailure::Kind::linkRefused, path, ELOOP);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileFailure(FileFailure::Kind::notRegular, path);
    }
}

void requireWithinCap(std::uint64_t size, std::uint64_t maxBytes, const std::string& path) {
    if (size > maxBytes) {
        throw FileFailure(FileFailure::Kind::tooLarge, path, EFBIG);
    }
}

} // namespace

std::vector<std::uint8_t> readRegularFile(const std::string& path, std::uint64_t maxBytes, LinkRule links) {
    if (path.empty()) {
        throw FileFailure(FileFailure::Kind::system, path, ENOENT);
    }
    const bool follow = links == LinkRule::follow;
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
        throw FileFailure(FileFailure::Kind::system, path, errno);
    }
    requireRegular(info, path);
    requireWithinCap(static_cast<std::uint64_t>(info.st_size), maxBytes, path);

    // O_NONBLOCK keeps the open from waiting should the path have been swapped for a pipe since
    // the check above; the descriptor is checked again before anything is read.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    FileDescriptor file(::open(path.c_str(), flags));
    if (!file.valid()) {
        throw FileFailure(errno == ELOOP && !follow ? FileFailure::Kind::linkRefused
                                                    : FileFailure::Kind::system,
                          path, errno);
    }
    if (::fstat(file.get(), &info) != 0) {
        throw FileFailure(FileFailure::Kind::system, path, errno);
    }
    requireRegular(info, path);
    requireWithinCap(static_cast<std::uint64_t>(info.st_size), maxBytes, path);

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    std::uint8_t probe[4096];
    for (;;) {
        // Past the expected size the reads go through a small probe, so that reaching the end of
        // the file costs no reallocation; a file that grew since fstat is still read, within the cap.
        bool intoBuffer = filled < bytes.size();
        std::uint8_t* target = intoBuffer ? bytes.data() + filled : probe;
        std::size_t room = intoBuffer ? bytes.size() - filled : sizeof probe;
        ssize_t count = ::read(file.get(), target, room);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileFailure(FileFailure::Kind::system, path, errno);
        }
        if (count == 0) {
            break;
        }
        requireWithinCap(filled + static_cast<std::size_t>(count), maxBytes, path);
        if (!intoBuffer) {
            bytes.insert(bytes.end(), probe, probe + count);
        }
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace common
