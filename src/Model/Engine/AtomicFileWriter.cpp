#include "Model/Engine/AtomicFileWriter.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Model/Engine/FileError.h"
#include "common/Uuid.h"

namespace {

std::string resolvedTarget(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writeFully(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

void syncFolder(const std::string& folder) {
    // The rename is done at this point; a folder that cannot be flushed does not undo it.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void AtomicFileWriter::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) {
        throw FileError(FileError::Code::fileNoSuchFile);
    }
    const std::string target = resolvedTarget(path);
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    if (name.empty()) {
        throw FileError::writing(path, EISDIR);
    }

    struct stat existing {};
    bool keepMode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + "/." + name + "." + common::Uuid::random().toString().substr(0, 8) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throw FileError::writing(path, errno);
    }

    auto fail = [&](int errorNumber) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw FileError::writing(path, errorNumber);
    };
    if (keepMode && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        fail(errno);
    }
    if (!writeFully(fd, bytes) || ::fsync(fd) != 0) {
        fail(errno);
    }
    if (::close(fd) != 0) {
        int errorNumber = errno;
        ::unlink(temporary.c_str());
        throw FileError::writing(path, errorNumber);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int errorNumber = errno;
        ::unlink(temporary.c_str());
        throw FileError::writing(path, errorNumber);
    }
    syncFolder(folder);
}

namespace {

// Moves the finished temporary file to target unless something is there already; returns 0 or
// the errno of the failure.
int renameWithoutReplacing(const std::string& temporary, const std::string& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // File systems without an exclusive rename: a hard link fails when the target exists.
    if (::link(temporary.c_str(), target.c_str()) != 0) {
        return errno;
    }
    ::unlink(temporary.c_str());
    return 0;
}

} // namespace

void AtomicFileWriter::create(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) {
        throw FileError(FileError::Code::fileNoSuchFile);
    }
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    if (name.empty()) {
        throw FileError::writing(path, EISDIR);
    }
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + "/." + name + "." + common::Uuid::random().toString().substr(0, 8) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throw FileError::writing(path, errno);
    }
    int failure = 0;
    if (!writeFully(fd, bytes) || ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = renameWithoutReplacing(temporary, path);
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        throw FileError::writing(path, failure);
    }
    syncFolder(folder);
}
