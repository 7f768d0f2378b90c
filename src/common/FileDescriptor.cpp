/*
 * Owns a descriptor, with a negative fd_ meaning none, and moves whole buffers through
 * descriptors. Closing, moving and destroying all go through release(), so one object closes a
 * descriptor at most once. The four read and write functions share one loop that continues after
 * partial transfers.
 */
#include "common/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace common {

// Without the self check, close() would end the very descriptor being kept.
FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() {
    close();
}

int FileDescriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() {
    if (fd_ < 0) {
        return 0;
    }
    // release() clears fd_ before the system call, so even after a failed close a second call
    // cannot hit a reused number.
    int result = ::close(release());
    return result == 0 ? 0 : errno;
}

namespace {

// Calls transfer(done) until size bytes are moved, retrying interrupted calls; returns the count
// moved (less at the end of a file when reading) or -1 with errno set. A write that moves nothing
// fails with EIO instead of looping.
template <typename Transfer> ssize_t transferFully(std::size_t size, bool reading, Transfer&& transfer) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t count = transfer(done);
        if (count < 0) {
            // Nothing was moved, so the same position is tried again.
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (count == 0) {
            if (reading) {
                break;
            }
            errno = EIO;
            return -1;
        }
        // If 6 of 10 bytes move, the next call gets done = 6 and asks for the other 4.
        done += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    ssize_t written = transferFully(bytes.size(), false, [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
    return written < 0 ? errno : 0;
}

int writeAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    ssize_t written = transferFully(bytes.size(), false, [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    });
    return written < 0 ? errno : 0;
}

// A count below the buffer size means the file ended; an error after a partial read gives -1, not
// the count.
ssize_t readFully(int fd, std::span<std::uint8_t> bytes) {
    return transferFully(bytes.size(), true, [&](std::size_t done) {
        return ::read(fd, bytes.data() + done, bytes.size() - done);
    });
}

ssize_t readFullyAt(int fd, std::span<std::uint8_t> bytes, off_t offset) {
    return transferFully(bytes.size(), true, [&](std::size_t done) {
        return ::pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    });
}

} // namespace common
