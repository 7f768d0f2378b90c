#include "common/DurableFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "common/FileDescriptor.h"
#include "common/FileFailure.h"
#include "common/Uuid.h"

namespace common {

namespace {

[[noreturn]] void fail(const std::string& path, int errorNumber) {
    throw FileFailure(FileFailure::Kind::system, path, errorNumber);
}

// The path the new file is renamed to under the rule.
std::string destinationOf(const std::string& path, SymlinkRule rule) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    switch (rule) {
    case SymlinkRule::refuseLink:
        throw FileFailure(FileFailure::Kind::linkRefused, path, ELOOP);
    case SymlinkRule::replaceLink:
        return path;
    case SymlinkRule::replaceTarget:
        break;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

std::string nameOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new, exclusively created temporary file next to the destination.
FileDescriptor createTemporary(const std::string& folder, const std::string& name, const std::string& path,
                               std::string& temporary, mode_t mode) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        temporary = folder + "/." + name + "." + Uuid::random().toString().substr(0, 8) + ".tmp";
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            return FileDescriptor(fd);
        }
        if (errno != EEXIST) {
            break;
        }
    }
    fail(path, errno);
}

// How much is written between two looks at a cancellation.
constexpr std::size_t cancellablePiece = 1024 * 1024;

// Writes the bytes a piece at a time while the work is not cancelled; returns 0 or the errno of the
// failure (ECANCELED once cancelled).
int writeUnlessCancelled(int fd, std::span<const std::uint8_t> bytes, const CancellationToken& cancel) {
    do {
        if (cancel.isCancelled()) {
            return ECANCELED;
        }
        const std::span<const std::uint8_t> piece = bytes.first(std::min(bytes.size(), cancellablePiece));
        if (int failure = writeAll(fd, piece); failure != 0) {
            return failure;
        }
        bytes = bytes.subspan(piece.size());
    } while (!bytes.empty());
    return 0;
}

// Writes, flushes and closes the temporary file; returns 0 or the errno of the failure.
int fillTemporary(FileDescriptor& file, std::span<const std::uint8_t> bytes,
                  const CancellationToken& cancel = {}) {
    int failure = writeUnlessCancelled(file.get(), bytes, cancel);
    if (failure == 0 && ::fsync(file.get()) != 0) {
        failure = errno;
    }
    int closeFailure = file.close();
    return failure != 0 ? failure : closeFailure;
}

// Flushes the folder after the rename that placed path. The rename is done at this point and the
// new file stays (taking it back would lose the file it replaced too), but without the flush the
// rename may not survive a crash, so the failure is reported. A file system that cannot flush
// folders at all (EINVAL) is not a failure.
void flushFolderAfterRename(const std::string& path, const std::string& folder,
                            const std::function<int(int)>& fsync) {
    if (int failure = flushFolder(folder, fsync); failure != 0) {
        fail(path, failure);
    }
}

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

std::string folderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

int flushFolder(const std::string& folder, const std::function<int(int fd)>& fsync) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return errno;
    }
    const int failure = (fsync ? fsync(fd.get()) : ::fsync(fd.get())) == 0 ? 0 : errno;
    return failure == EINVAL ? 0 : failure;
}

void writeFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, SymlinkRule rule) {
    if (path.empty()) {
        fail(path, ENOENT);
    }
    const std::string destination = destinationOf(path, rule);
    const std::string folder = folderOf(destination);
    const std::string name = nameOf(destination);
    if (name.empty()) {
        fail(path, EISDIR);
    }
    struct stat existing {};
    bool keepMode = ::lstat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::string temporary;
    // A new private working file is readable by its owner only.
    const mode_t newMode = rule == SymlinkRule::replaceTarget ? 0666 : 0600;
    FileDescriptor file = createTemporary(folder, name, path, temporary, newMode);
    int failure = 0;
    if (keepMode && ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = fillTemporary(file, bytes);
    }
    if (failure == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        file.close();
        ::unlink(temporary.c_str());
        fail(path, failure);
    }
    flushFolderAfterRename(path, folder, ::fsync);
}

void createFileDurably(const std::string& path, std::span<const std::uint8_t> bytes,
                       const CancellationToken& cancel) {
    if (path.empty()) {
        fail(path, ENOENT);
    }
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    if (name.empty()) {
        fail(path, EISDIR);
    }
    std::string temporary;
    FileDescriptor file = createTemporary(folder, name, path, temporary, 0666);
    int failure = fillTemporary(file, bytes, cancel);
    if (failure == 0 && cancel.isCancelled()) {
        failure = ECANCELED; // cancelled while flushing: the file is not placed
    }
    if (failure == 0) {
        failure = renameWithoutReplacing(temporary, path);
    }
    if (failure != 0) {
        ::unlink(temporary.c_str());
        fail(path, failure);
    }
    flushFolderAfterRename(path, folder, ::fsync);
}

DurableWriter::DurableWriter(std::string path, DurableSteps steps)
    : path_(std::move(path)), steps_(std::move(steps)) {
    if (!steps_.fsync) {
        steps_.fsync = ::fsync;
    }
    if (!steps_.close) {
        steps_.close = ::close;
    }
    const std::string name = nameOf(path_);
    if (path_.empty() || name.empty()) {
        fail(path_, path_.empty() ? ENOENT : EISDIR);
    }
    fd_ = createTemporary(folderOf(path_), name, path_, temporary_, 0644).release();
}

DurableWriter::~DurableWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!placed_ && !temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void DurableWriter::failWith(int errorNumber) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    ::unlink(temporary_.c_str());
    temporary_.clear();
    fail(path_, errorNumber);
}

void DurableWriter::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        fail(path_, EBADF); // committed or failed already
    }
    if (int failure = writeAll(fd_, bytes); failure != 0) {
        failWith(failure);
    }
    size_ += bytes.size();
}

void DurableWriter::commit() {
    if (fd_ < 0) {
        fail(path_, EBADF);
    }
    if (steps_.fsync(fd_) != 0) {
        failWith(errno);
    }
    // A failed close can mean that written data never reached the disk (network file systems
    // report late errors there): the file is not placed.
    const int fd = std::exchange(fd_, -1);
    if (steps_.close(fd) != 0) {
        failWith(errno);
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        failWith(errno);
    }
    placed_ = true;
    temporary_.clear();
    flushFolderAfterRename(path_, folderOf(path_), steps_.fsync);
}

} // namespace common
