#include "Bridge/PrivateFiles.h"

#include "Bridge/BackendFailure.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace yarrow {

namespace {

constexpr uint64_t kSmallestImage = 256;
constexpr uint64_t kLargestImage = 536870912; // 512 MiB

const char* const kLocalPathMessage = "Choose a local private working image with no comma in its path.";
const char* const kRestoreMessage =
    "A working-image operation failed and its private copy could not be restored. "
    "Close the editor and reopen the original image.";

// The file-system path of a local file URL without commas; empty when there is none. A zero
// byte would cut the path short at the host, so it is refused as well.
std::string localPath(const QUrl& url) {
    if (!url.isLocalFile())
        return std::string();
    const QByteArray encoded = QFile::encodeName(url.toLocalFile());
    const std::string path(encoded.constData(), size_t(encoded.size()));
    if (path.empty() || path.find(',') != std::string::npos || path.find('\0') != std::string::npos)
        return std::string();
    return path;
}

// Closes the descriptor when the scope ends.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

ssize_t readRetrying(int fd, void* buffer, size_t length) {
    ssize_t n;
    do
        n = ::read(fd, buffer, length);
    while (n < 0 && errno == EINTR);
    return n;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

std::vector<uint8_t> load(const QUrl& url) {
    const std::string path = localPath(url);
    if (path.empty())
        fail(kLocalPathMessage);

    // No following of a link in the last component; a FIFO must not block the open.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        fail("The working disk image could not be opened.");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        uint64_t(status.st_size) < kSmallestImage || uint64_t(status.st_size) > kLargestImage)
        fail("Choose a regular disk image between 256 bytes and 512 MiB.");
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);

    std::vector<uint8_t> bytes(size_t(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = readRetrying(file.get(), bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            fail("The disk image could not be read completely.");
        done += size_t(n);
    }
    uint8_t extra = 0;
    if (readRetrying(file.get(), &extra, 1) != 0)
        fail("The working image changed while it was being read.");
    return bytes;
}

void restore(const QUrl& url, const std::vector<uint8_t>& bytes) {
    const std::string target = localPath(url);
    if (target.empty())
        fail(kRestoreMessage);
    const size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty())
        fail(kRestoreMessage);

    struct stat existing {};
    const bool keepMode = ::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    std::string temporary = (folder == "/" ? std::string() : folder) + "/." + base + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC)); // created exclusively, mode 0600
    if (file.get() < 0)
        fail(kRestoreMessage);
    const bool written = (!keepMode || ::fchmod(file.get(), existing.st_mode & 07777) == 0) &&
                         writeAll(file.get(), bytes.data(), bytes.size()) && ::fsync(file.get()) == 0 &&
                         ::close(file.release()) == 0 && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        fail(kRestoreMessage);
    }
    // The rename has happened; a folder that cannot be flushed does not undo it.
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory);
        ::close(directory);
    }
}

std::string toolPath(const QUrl& url, const std::string& path) {
    const std::string image = localPath(url);
    if (image.empty())
        fail(kLocalPathMessage);
    return image + "," + path;
}

} // namespace yarrow
