#include "common/FileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace common {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

int FileDescriptor::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

int FileDescriptor::close() {
    if (fd_ < 0) {
        return 0;
    }
    int result = ::close(release());
    return result == 0 ? 0 : errno;
}

int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

int writeAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                 offset + static_cast<off_t>(written));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

ssize_t readFully(int fd, std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t count = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(filled);
}

ssize_t readFullyAt(int fd, std::span<std::uint8_t> bytes, off_t offset) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t count = ::pread(fd, bytes.data() + filled, bytes.size() - filled, offset + static_cast<off_t>(filled));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(filled);
}

} // namespace common
