/*
 * Makes, locks and removes working folders. An object owns one open descriptor of its folder, and
 * the flock on that descriptor marks the folder as in use. Both ways to get an object, create and
 * claimStale, take the lock without waiting; closing the descriptor ends it, so removal deletes
 * the tree first and closes afterwards.
 */
#include "editor/WorkingFolder.h"

#include "editor/DiskEditorFailure.h"
#include "platform/OffThread.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes the folder without following any link inside it; errors are ignored.
void removeTree(const QString& path) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

// O_NOFOLLOW and O_DIRECTORY make the open fail for a symbolic link or a plain file. The lock
// belongs to this open description, so a second open of the same folder conflicts even within one
// process.
int openLocked(const QString& path, int lockMode) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, lockMode) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::unique_ptr<WorkingFolder> WorkingFolder::create(const QString& parent) {
    const QString path = parent + QLatin1Char('/') + QLatin1String(kPrefix) +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray encoded = QFile::encodeName(path);
    if (parent.isEmpty() || ::mkdir(encoded.constData(), 0700) != 0)
        throw DiskEditorFileFailure::fromErrno(parent.isEmpty() ? ENOENT : errno, path);
    // The mode must not depend on the process's umask.
    const int lock = ::chmod(encoded.constData(), 0700) == 0 ? openLocked(path, LOCK_EX | LOCK_NB) : -1;
    if (lock < 0) {
        // Saved first, because removing the tree can change errno.
        const int error = errno;
        removeTree(path);
        throw DiskEditorFileFailure::fromErrno(error, path);
    }
    return std::unique_ptr<WorkingFolder>(new WorkingFolder(path, lock));
}

WorkingFolder::~WorkingFolder() {
    if (lock_ >= 0)
        ::close(lock_);
}

void WorkingFolder::removeLater() {
    const QString path = path_;
    const int lock = lock_;
    // The worker's job now owns the descriptor. With -1 here the destructor does not close it, and
    // the object may go before the job has run.
    lock_ = -1;
    (void)platform::offThread(platform::WorkPool::editor(), [path, lock] {
        removeTree(path);
        if (lock >= 0)
            ::close(lock);
    });
}

void WorkingFolder::removeNow() {
    removeTree(path_);
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

void WorkingFolder::sweepStale(const QString& parent, std::chrono::seconds age) {
    for (const auto& folder : claimStale(parent, age)) {
        folder->removeNow();
    }
}

std::vector<std::unique_ptr<WorkingFolder>> WorkingFolder::claimStale(const QString& parent,
                                                                      std::chrono::seconds age) {
    std::vector<std::unique_ptr<WorkingFolder>> claimed;
    // Only names of exactly the form that create() makes can match, so other folders in the parent
    // are left alone.
    static const QRegularExpression pattern(
        QStringLiteral("^YarrowDiskEditor-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const std::time_t now = std::time(nullptr);
    const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QString path = parent + QLatin1Char('/') + name;
        struct stat status {};
        // lstat looks at the entry itself, so a link to a folder is refused. With an age of 3600
        // s, a folder changed 3599 s ago is skipped and one changed 3600 s ago goes on to the lock
        // test.
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || now - status.st_mtime < age.count())
            continue;
        const int lock = openLocked(path, LOCK_EX | LOCK_NB);
        if (lock < 0)
            continue; // in use by a live store
        claimed.push_back(std::unique_ptr<WorkingFolder>(new WorkingFolder(path, lock)));
    }
    return claimed;
}
