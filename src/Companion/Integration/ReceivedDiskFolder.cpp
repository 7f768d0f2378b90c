/*
 * Lays out one insertion's files on disk. write makes the parents leniently and the transfer
 * folder strictly, then handles the disks in order, putting a replaced image's recovery copy down
 * before the new image. Every file goes through guardedWrite, and the first failure leaves by
 * exception with the partial folder still there, so the caller must pass that folder to remove.
 */
#include "Companion/Integration/ReceivedDiskFolder.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/Integration/ReceivedDiskName.h"
#include "common/FileFailure.h"
#include "editor/DiskEditorIO.h"

#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace ReceivedDiskFolder {

namespace {

// mkdir, then the exact mode (the umask may have taken bits away).
void makeFolder(const std::string& path, mode_t mode, bool exact) {
    // Unlike makeFolders, an existing path is a failure here (EEXIST), so the folder is known to
    // be new.
    if (::mkdir(path.c_str(), mode) != 0) {
        throw common::FileFailure(common::FileFailure::Kind::system, path, errno);
    }
    if (exact && ::chmod(path.c_str(), mode) != 0) {
        throw common::FileFailure(common::FileFailure::Kind::system, path, errno);
    }
}

// Every missing folder on the way to `path` (itself included) is made with `mode`.
void makeFolders(const std::string& path, mode_t mode, bool exact) {
    std::filesystem::path target(path);
    std::filesystem::path walked;
    for (const auto& part : target) {
        // The path grows one part at a time: "/a/b" is tested as "/", "/a" and "/a/b". Folders
        // already there keep their mode.
        walked /= part;
        struct stat status {};
        if (::stat(walked.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                throw common::FileFailure(common::FileFailure::Kind::system, walked.string(), ENOTDIR);
            }
            continue;
        }
        if (errno != ENOENT) {
            throw common::FileFailure(common::FileFailure::Kind::system, walked.string(), errno);
        }
        // Someone else may create the folder between the stat and this call, so EEXIST is
        // accepted.
        if (::mkdir(walked.c_str(), mode) != 0 && errno != EEXIST) {
            throw common::FileFailure(common::FileFailure::Kind::system, walked.string(), errno);
        }
        if (exact) {
            ::chmod(walked.c_str(), mode);
        }
    }
}

void guardedWrite(const std::string& path, const QByteArray& data) {
    DiskEditorIO::Write request;
    request.data = data;
    request.target = QUrl::fromLocalFile(QString::fromStdString(path));
    request.allowEmpty = false;
    request.requireNew = true;
    request.coordinated = true;
    // The limit goes with recovery copies too, whose size write does not test itself.
    request.maximum = maximumImageBytes;
    DiskEditorIO::write(request);
}

} // namespace

std::string standardRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
           "/Tessarine for Yarrow Rozo/ReceivedDisks";
}

Placements write(const std::string& transferFolder, const std::vector<ReceivedDisk>& disks,
                 const std::map<std::int64_t, Image>& previous) {
    std::filesystem::path folder(transferFolder);
    makeFolders(folder.parent_path().string(), 0700, true);
    makeFolder(transferFolder, 0700, true);

    Placements placements;
    for (const ReceivedDisk& disk : disks) {
        const auto size = disk.data.size();
        // Whole 256-byte units only: 143360 bytes (560 units) pass, 143361 do not. Disks earlier
        // in the list are already written when a later one fails here.
        if (size < 1 || size > maximumImageBytes || size % 256 != 0) {
            throw CompanionLibraryFailure(sizeMessage);
        }
        std::filesystem::path diskFolder = folder;
        // A single disk lies directly in the transfer folder; two for drives 0 and 1 go to "TS0"
        // and "TS1". A drive listed twice fails at the second makeFolder.
        if (disks.size() != 1) {
            diskFolder /= "TS" + std::to_string(disk.drive);
            makeFolder(diskFolder.string(), 0700, true);
        }
        if (auto replaced = previous.find(disk.drive); replaced != previous.end()) {
            std::filesystem::path recovery = diskFolder / recoveryFolderName;
            makeFolder(recovery.string(), 0777, false);
            // Written from where the bytes lie: no copy of an image that may be far over the limit.
            guardedWrite((recovery / recoveryFileName).string(),
                         QByteArray::fromRawData(reinterpret_cast<const char*>(replaced->second.data()),
                                                 qsizetype(replaced->second.size())));
        }
        std::string path = (diskFolder / ReceivedDiskName::stored(disk.name)).string();
        guardedWrite(path, disk.data);
        // One entry per disk in list order: the writing job pairs placements and disks by index.
        placements.emplace_back(disk.drive, path);
    }
    return placements;
}

void remove(const std::string& folder) noexcept {
    // The error_code overload reports file system errors here instead of throwing, and a folder
    // that was never made is no error.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void createFolders(const std::string& folder) {
    makeFolders(folder, 0777, false);
}

} // namespace ReceivedDiskFolder
