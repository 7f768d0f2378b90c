/*
 * Guards the files behind a local socket: the private folder, the socket file and the lock file.
 * The path checks look at the entry itself with lstat and compare owner, type and permissions
 * exactly. A left-over socket is removed only after a trial connection finds no listener and a
 * second look finds the same file. EndpointLock holds an advisory lock until it is released or
 * destroyed.
 */
#include "Companion/CompanionEndpoint.h"

#include "Companion/CompanionFailure.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace CompanionTransport {

namespace {

// Permissions are compared for equality, not as a limit: where 0700 is asked for, 0750 fails and
// so does 0600.
bool ownedPrivately(const struct stat& status, mode_t type, mode_t permissions) {
    return status.st_uid == ::geteuid() && (status.st_mode & S_IFMT) == type &&
           (status.st_mode & 0777) == permissions;
}

} // namespace

namespace Endpoint {

void checkDirectory(const std::string& directory, bool create) {
    if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0 || !ownedPrivately(status, S_IFDIR, 0700)) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
}

void checkSocket(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw Failure(FailureKind::unavailable);
    }
    if (!ownedPrivately(status, S_IFSOCK, 0600)) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
}

int checked(int result) {
    if (result < 0) {
        // Code 0 would mean success inside the exception, so EIO stands in.
        int code = errno != 0 ? errno : EIO;
        throw std::system_error(code, std::generic_category());
    }
    return result;
}

void configureSocket(int fd) {
    checked(::fcntl(fd, F_SETFL, O_NONBLOCK));
    checked(::fcntl(fd, F_SETFD, FD_CLOEXEC));
}

int makeSocket() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw Failure(FailureKind::unavailable);
    }
    try {
        configureSocket(fd);
    } catch (const std::exception&) {
        ::close(fd);
        throw;
    }
    return fd;
}

sockaddr_un unixAddress(const std::string& path) {
    // The address below is zeroed first, so a path of 103 bytes keeps a terminating NUL after it;
    // 104 bytes are refused.
    if (path.size() > maximumSocketPathBytes) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

void removeStaleSocket(const std::string& path) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw Failure(FailureKind::unsafeEndpoint);
    }
    checkSocket(path);
    int probe = makeSocket();
    int connectError = 0;
    try {
        sockaddr_un address = unixAddress(path);
        if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // Saved at once, because closing the probe may change errno.
            connectError = errno;
        }
    } catch (const std::exception&) {
        ::close(probe);
        throw;
    }
    ::close(probe);
    // ECONNREFUSED means a socket file with no listener, ENOENT that the file went away meanwhile.
    if (connectError != ECONNREFUSED && connectError != ENOENT) {
        // Connected, or still in progress, or the queue is full: a server is alive there.
        throw Failure(FailureKind::busy);
    }
    struct stat after {};
    // Device and inode must match the first look; a server that put a new socket at this path
    // since then would otherwise lose it.
    if (::lstat(path.c_str(), &after) != 0 || after.st_uid != ::geteuid() || !S_ISSOCK(after.st_mode) ||
        after.st_dev != before.st_dev || after.st_ino != before.st_ino) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
    checked(::unlink(path.c_str()));
}

} // namespace Endpoint

EndpointLock::EndpointLock(const std::string& path) {
    // O_NOFOLLOW: a link planted in place of the lock file is refused rather than followed.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        throw Failure(FailureKind::unsafeEndpoint);
    }
    struct stat status {};
    // Checks the opened file, not the path. A constructor that throws gets no destructor call, so
    // each failing branch from here on closes the descriptor itself.
    if (::fstat(fd_, &status) != 0 || !ownedPrivately(status, S_IFREG, 0600)) {
        release();
        throw Failure(FailureKind::unsafeEndpoint);
    }
    // The lock belongs to this opening of the file, so a second EndpointLock on the same path is
    // refused even within one process.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw Failure(FailureKind::busy);
    }
}

EndpointLock::~EndpointLock() {
    release();
}

void EndpointLock::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace CompanionTransport
