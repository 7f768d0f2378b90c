/*
 * Creates or reuses the per-user folder, then checks the entry found there before handing back its
 * path.
 */
#include "common/PrivateTemporaryFolder.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileFailure.h"

namespace common {

std::string privateTemporaryFolderIn(const std::string& parent) {
    const std::string path =
        parent + (parent.ends_with('/') ? "" : "/") + "tessarine-" + std::to_string(getuid());
    // EEXIST is no failure: the folder may stem from an earlier run, and the checks below decide
    // whether it is usable.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileFailure(FileFailure::Kind::system, path, errno);
    }
    struct stat status {};
    // lstat looks at the entry itself; stat would report a link's target, and the S_ISLNK test
    // could never hold.
    if (lstat(path.c_str(), &status) != 0) {
        throw FileFailure(FileFailure::Kind::system, path, errno);
    }
    if (S_ISLNK(status.st_mode)) {
        throw FileFailure(FileFailure::Kind::linkRefused, path);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw FileFailure(FileFailure::Kind::notRegular, path);
    }
    // 077 masks the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
    if (status.st_uid != getuid() || (status.st_mode & 077) != 0) {
        throw FileFailure(FileFailure::Kind::system, path, EACCES);
    }
    return path;
}

std::string privateTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = (tmp && tmp[0] == '/') ? std::string(tmp) : std::string("/tmp");
    return privateTemporaryFolderIn(parent);
}

} // namespace common
