#include "Model/Engine/RegularFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Model/Engine/FileError.h"

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

void requireRegular(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) {
        throw FileError::reading(path, EISDIR);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError(FileError::Code::fileReadUnknown, path, "not a regular file");
    }
}

void requireWithinCap(std::uint64_t size, std::uint64_t maxBytes, const std::string& path) {
    if (size > maxBytes) {
        throw FileError(FileError::Code::fileReadTooLarge, path);
    }
}

} // namespace

std::vector<std::uint8_t> RegularFileReader::readAll(const std::string& path, std::uint64_t maxBytes) {
    if (path.empty()) {
        throw FileError::reading(path, ENOENT);
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw FileError::reading(path, errno);
    }
    requireRegular(info, path);
    requireWithinCap(static_cast<std::uint64_t>(info.st_size), maxBytes, path);

    // O_NONBLOCK keeps the open from waiting should the path have been swapped for a pipe since
    // the check above; the descriptor is checked again before anything is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        throw FileError::reading(path, errno);
    }
    if (::fstat(file.get(), &info) != 0) {
        throw FileError::reading(path, errno);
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
            throw FileError::reading(path, errno);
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
