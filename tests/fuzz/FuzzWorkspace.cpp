/*
 * Makes one temporary folder per process and offers helpers for files and folders named relative
 * to it. The constructor chooses a base folder, clears what ended processes left there, makes the
 * new folder and records the process ID in it. Failures to make the workspace, write a file or
 * reset a folder abort the process, while failures to remove old workspaces are ignored.
 */
#include "FuzzWorkspace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::abort();
}

constexpr const char* kNamePrefix = "tessarine-fuzz.";

// libFuzzer ends its process without running destructors, so each workspace records its
// process; folders of ours whose process is gone are removed when a new one is made.
void removeStaleWorkspaces(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(kNamePrefix, 0) != 0)
            continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link with our prefix is skipped, as is
        // another user's folder.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        std::FILE* file = std::fopen((entry.path() / "pid").c_str(), "r");
        long pid = 0;
        // The number must be positive because kill takes 0 and negative values as process groups.
        const bool known = file && std::fscanf(file, "%ld", &pid) == 1 && pid > 0;
        if (file)
            std::fclose(file);
        // Signal 0 delivers nothing and only tests for the process. ESRCH alone proves it gone;
        // EPERM would mean it exists under another user.
        if (!known || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
}

} // namespace

FuzzWorkspace& FuzzWorkspace::shared() {
    static FuzzWorkspace workspace;
    return workspace;
}

FuzzWorkspace::FuzzWorkspace() {
    // Memory-backed when the machine has /dev/shm: every input rewrites files and folders here.
    const char* base = std::getenv("TMPDIR");
    std::string folder = base && *base ? base : "/tmp";
    if (::access("/dev/shm", W_OK | X_OK) == 0)
        folder = "/dev/shm";
    // This runs before mkdtemp because the new folder has no pid file at first and would itself
    // count as stale.
    removeStaleWorkspaces(folder);
    std::string pattern = folder + "/" + kNamePrefix + "XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        fail("mkdtemp");
    path_ = buffer.data();
    const std::string pid = std::to_string(::getpid());
    writeFile("pid", reinterpret_cast<const unsigned char*>(pid.data()), pid.size());
}

FuzzWorkspace::~FuzzWorkspace() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void FuzzWorkspace::writeFile(const std::string& name, const unsigned char* data, size_t size) const {
    const std::string target = file(name);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        fail("open " + target);
    size_t done = 0;
    // write may accept fewer bytes than asked, so each round continues at data + done. A size of 0
    // skips the loop and leaves an empty file.
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            fail("write " + target);
        done += size_t(n);
    }
    ::close(fd);
}

void FuzzWorkspace::resetFolder(const std::string& name) const {
    const std::filesystem::path folder(file(name));
    std::error_code error;
    // symlink_status examines the link itself, so a link to a folder does not pass here; it is
    // removed and replaced by a real folder.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) &&
        std::filesystem::is_empty(folder, error) && !error)
        return;
    std::filesystem::remove_all(folder, error);
    if (error || !std::filesystem::create_directory(folder, error) || error)
        fail("reset " + folder.string());
}

std::vector<std::string> FuzzWorkspace::list(const std::string& name) const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(file(name), error))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fuzzsupport
