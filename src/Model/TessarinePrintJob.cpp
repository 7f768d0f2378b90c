#include "TessarinePrintJob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace TessarinePrintJob {

Bytes plainText(ByteView job) {
    Bytes text;
    text.reserve(job.size());
    bool afterCarriageReturn = false;
    for (std::uint8_t byte : job) {
        if (byte == 0x0D) {
            text.push_back(0x0A);
            afterCarriageReturn = true;
            continue;
        }
        if (byte == 0x0A) {
            if (!afterCarriageReturn) {
                text.push_back(0x0A);
            }
        } else if (byte == 0x09 || byte == 0x0C || (byte >= 0x20 && byte <= 0x7E)) {
            text.push_back(byte);
        }
        afterCarriageReturn = false;
    }
    return text;
}

std::string fileName(const LocalDateTime& date, TessarinePrinterOutputSettings::Format format, int attempt) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d-%02d%02d%02d", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
    std::string name = std::string("Tessarine-print-") + stamp;
    if (attempt >= 2) {
        name += "-" + std::to_string(attempt);
    }
    name += format == TessarinePrinterOutputSettings::Format::raw ? ".prn" : ".txt";
    return name;
}

namespace {

std::string describe(int error, const std::string& path) { return std::strerror(error) + (" (" + path + ")"); }

bool existsAt(const std::string& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// A name of our own for the file while it is being written; hidden, so that a file manager does
// not show the half-written job.
std::string temporaryPath(const std::string& folder, const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return folder + "/." + name + "." + suffix + ".tmp";
}

bool writeAll(int fd, ByteView bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Puts the finished temporary file at `target` unless something is there already.
int placeWithoutOverwriting(const std::string& temporary, const std::string& target) {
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

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes a new file at `target`: temporary file in the same folder, fsync, exclusive rename,
// fsync of the folder. Returns 0 or the errno of the step that failed; on failure nothing is
// left behind.
int writeNewFile(const std::string& folder, const std::string& name, ByteView bytes) {
    std::string target = folder + "/" + name;
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 16; ++tries) {
        temporary = temporaryPath(folder, name);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int error = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = placeWithoutOverwriting(temporary, target);
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(folder);
    return 0;
}

} // namespace

SaveResult save(ByteView bytes, const std::string& folderPath, TessarinePrinterOutputSettings::Format format,
                const LocalDateTime& date) {
    SaveResult result;
    // The folder is taken as it is: a leading tilde is not expanded.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folderPath), error);
    if (error) {
        result.errorDescription = error.message() + " (" + folderPath + ")";
        return result;
    }
    std::string folder = folderPath;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    int attempt = 1;
    std::string name = fileName(date, format, attempt);
    while (existsAt(folder + "/" + name)) {
        name = fileName(date, format, ++attempt);
    }
    if (int failure = writeNewFile(folder, name, bytes); failure != 0) {
        result.errorDescription = describe(failure, folder + "/" + name);
        return result;
    }
    result.path = folder + "/" + name;
    return result;
}

} // namespace TessarinePrintJob
