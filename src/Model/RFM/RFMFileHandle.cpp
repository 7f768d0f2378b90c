/*
 * Wraps a file descriptor with one owner and gives reads and writes at explicit offsets. Handles
 * come from open or create, which return nothing on failure, and a descriptor of -1 marks a handle
 * that is closed or moved from. Interrupted and partial transfers are continued inside read and
 * write, so callers see a whole result or a failure.
 */
#include "Model/RFM/RFMFileHandle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<RFMFileHandle> RFMFileHandle::open(const std::string& path, Access access) {
    // O_NONBLOCK keeps a pipe without writer from hanging the open; it is cleared again below,
    // and anything that is not a regular file is refused anyway.
    int flags =
        (access == Access::readWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return std::nullopt;
    }
    // The handle takes the descriptor before the checks, so each early return below closes it.
    RFMFileHandle handle(fd);
    struct stat info {};
    // The type is tested on the open descriptor, not on the path, so the item tested is the one
    // that will be used.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    int current = ::fcntl(fd, F_GETFL);
    if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
        return std::nullopt;
    }
    return handle;
}

std::optional<RFMFileHandle> RFMFileHandle::create(const std::string& path) {
    // O_EXCL makes the test for an existing item and the creation a single step; the process's
    // umask narrows the 0666.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        return std::nullopt;
    }
    return RFMFileHandle(fd);
}

RFMFileHandle::RFMFileHandle(RFMFileHandle&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

RFMFileHandle& RFMFileHandle::operator=(RFMFileHandle&& other) noexcept {
    // Without this test, moving a handle onto itself would close its own file.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

RFMFileHandle::~RFMFileHandle() {
    close();
}

void RFMFileHandle::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool RFMFileHandle::read(std::int64_t offset, std::size_t maximum, std::vector<std::uint8_t>& out) const {
    // The buffer starts at full size and is cut to what arrived: 10 bytes asked at offset 95 of a
    // 100-byte file give 5, then 0, so out ends with 5. At or past the end the read succeeds with
    // out empty.
    out.assign(maximum, 0);
    std::size_t done = 0;
    while (done < maximum) {
        ssize_t n = ::pread(fd_, out.data() + done, maximum - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            out.clear();
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return true;
}

bool RFMFileHandle::write(std::int64_t offset, const std::vector<std::uint8_t>& bytes) const {
    // pwrite may take fewer bytes than asked, so the loop goes on from there; after a failure the
    // earlier bytes may already be in the file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n =
            ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool RFMFileHandle::synchronize() const {
    return ::fsync(fd_) == 0;
}

std::optional<std::int64_t> RFMFileHandle::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(info.st_size);
}
