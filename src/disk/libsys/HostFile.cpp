/*
 * Wraps POSIX file calls so that an open yields a descriptor for a regular file only, and
 * transfers work at explicit offsets without using a shared file position. The open checks the
 * name first and then the opened descriptor. The transfer functions check that the range fits
 * off_t before they convert the offset.
 */
#include "disk/libsys/HostFile.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileDescriptor.h"

namespace cocodisk::sys {

namespace {

// Subtracting from the limit avoids the overflow that offset + length could have.
bool offsetFits(uint64_t offset, size_t length) {
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= limit && length <= limit - offset;
}

} // namespace

error_code queryRegularFile(const char* path) {
    struct stat st {};
    if (lstat(path, &st) != 0)
        return UnixToCoCoError(errno);
    if (!S_ISREG(st.st_mode))
        return err::notAccessible;
    return err::ok;
}

error_code openRegularFile(const char* path, bool writable, int& fd) {
    fd = -1;
    if (error_code e = queryRegularFile(path))
        return e;
    // O_NONBLOCK keeps a FIFO swapped in after the query from blocking the open.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    const int opened = ::open(path, flags);
    if (opened < 0) {
        const int e = errno;
        // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which gets the same answer as
        // other non-regular files.
        return e == ELOOP ? err::notAccessible : UnixToCoCoError(e);
    }
    struct stat st {};
    // The name may have come to mean another file since the query, so the type is checked again on
    // the descriptor itself.
    if (fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(opened);
        return err::notAccessible;
    }
    const int current = fcntl(opened, F_GETFL);
    if (current >= 0)
        fcntl(opened, F_SETFL, current & ~O_NONBLOCK);
    fd = opened;
    return err::ok;
}

bool readAt(int fd, uint64_t offset, void* buffer, size_t length) {
    if (!offsetFits(offset, length)) {
        errno = EINVAL;
        return false;
    }
    const ssize_t n =
        common::readFullyAt(fd, {static_cast<std::uint8_t*>(buffer), length}, static_cast<off_t>(offset));
    // Zero lets the caller tell a short file from a host error.
    if (n >= 0 && size_t(n) < length)
        errno = 0; // the file ended first
    return n >= 0 && size_t(n) == length;
}

bool writeAt(int fd, uint64_t offset, const void* buffer, size_t length) {
    if (!offsetFits(offset, length)) {
        errno = EFBIG;
        return false;
    }
    const int failure = common::writeAllAt(fd, {static_cast<const std::uint8_t*>(buffer), length},
                                           static_cast<off_t>(offset));
    if (failure != 0)
        errno = failure;
    return failure == 0;
}

long long readUpTo(int fd, uint64_t offset, void* buffer, size_t length) {
    if (!offsetFits(offset, length))
        return -1;
    return common::readFullyAt(fd, {static_cast<std::uint8_t*>(buffer), length}, static_cast<off_t>(offset));
}

long long fileLength(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool closeFile(int fd) {
    return ::close(fd) == 0;
}

} // namespace cocodisk::sys
