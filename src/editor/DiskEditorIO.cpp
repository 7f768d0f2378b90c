/*
 * Checks a write request step by step and hands its bytes to the durable file functions when every
 * check has passed; a refusal throws before the target is touched. The order is size and address,
 * then the target's type and write permission, then the protected items, then the bytes it must
 * still hold. Coordinated requests do all of this under one process-wide lock, so no other
 * coordinated write falls between check and write.
 */
#include "editor/DiskEditorIO.h"

#include "editor/DiskEditorFailure.h"
#include "editor/DiskImageEditorStore.h"
#include "platform/UserMessage.h"

#include "common/DurableFile.h"
#include "common/FileFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace DiskEditorIO {

namespace {

const QString kProtected = QStringLiteral(
    "Choose a separate file outside your assigned media and source document. To replace a mounted disk or "
    "cassette, eject it first using its normal media controls.");
const QString kChanged =
    QStringLiteral("This source file changed on disk. Reload it or save a separate copy.");

bool accessCheck(const QByteArray& path) {
    return ::access(path.constData(), W_OK) == 0;
}

// Atomic because writes on worker threads may read it while another thread replaces it.
std::atomic<WritableCheck> writable{&accessCheck};

void validateExport(const Write& request) {
    // The message divides the limit into MiB: 16777216 / 1048576 gives 16. Empty data is refused
    // with the same text unless the request allows it.
    if (!request.target.isLocalFile() || (request.data.isEmpty() && !request.allowEmpty) ||
        request.data.size() > request.maximum)
        throw DiskEditorFailure(QStringLiteral("Choose a regular file within the %1 MiB export limit.")
                                    .arg(request.maximum / 1048576));
}

// The path with its symbolic links resolved; for a file that does not exist yet, its folder's
// resolved path and its name.
QString resolved(const QUrl& url) {
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // The canonical path is empty for a file that does not exist, so just its folder is resolved:
    // if /tmp/l links to /data, /tmp/l/new.dsk becomes /data/new.dsk.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? path : QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
}

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
};

void writeValidated(const Write& request) {
    validateExport(request);
    const QString target = resolved(request.target);
    const QByteArray ownPath = QFile::encodeName(request.target.toLocalFile());

    std::optional<Identity> identity;
    struct stat status {};
    // lstat looks at the link itself, so a symbolic link as target is refused as not being a
    // regular file. When it fails, identity stays empty and the target is treated as not existing.
    if (::lstat(ownPath.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw DiskEditorFailure(QStringLiteral("Choose a regular disk image or disk ROM file."));
        if (!writable.load()(ownPath))
            throw DiskEditorFailure(QStringLiteral(
                "The disk file is no longer writable. Restore write access and retry, or use Save As."));
        identity = Identity{status.st_dev, status.st_ino};
    }

    for (const QUrl& protectedURL : request.protecting) {
        const QString item = resolved(protectedURL);
        if (item == target)
            throw DiskEditorFailure(kProtected);
        struct stat other {};
        const bool known = ::stat(QFile::encodeName(item).constData(), &other) == 0;
        // Hard links give one file several names that resolving paths cannot bring together; an
        // equal device and inode pair shows that they are the same file.
        if (known && identity && other.st_dev == identity->device && other.st_ino == identity->inode)
            throw DiskEditorFailure(kProtected);
        // The added slash limits the match to whole path components: a protected /a/disk covers
        // /a/disk/x but not /a/disk2/x.
        if (known && S_ISDIR(other.st_mode) && target.startsWith(item + QLatin1Char('/')))
            throw DiskEditorFailure(kProtected);
    }

    // A target that has vanished counts as changed, since there are no bytes left to compare.
    if (request.replacing) {
        if (!identity)
            throw DiskEditorFailure(kChanged);
        if (!request.replacing.accepts(DiskImageEditorStore::hostBytes(request.target, request.maximum)))
            throw DiskEditorFailure(kChanged);
    }

    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(request.data.constData()),
                                              size_t(request.data.size()));
    try {
        if (request.requireNew)
            common::createFileDurably(ownPath.toStdString(), bytes);
        else
            common::writeFileDurably(ownPath.toStdString(), bytes, common::SymlinkRule::replaceTarget);
    } catch (const common::FileFailure& failure) {
        throw DiskEditorFileFailure(userMessage(failure));
    }
}

} // namespace

ExpectedBytes::ExpectedBytes(QByteArray bytes)
    : ExpectedBytes([bytes = std::move(bytes)](const QByteArray& held) { return held == bytes; }) {}

// Without bytes accepts_ stays null, which means no requirement. Bytes that are given but empty
// are still a requirement: the file must then be empty.
ExpectedBytes::ExpectedBytes(std::optional<QByteArray> bytes) {
    if (bytes)
        *this = ExpectedBytes(std::move(*bytes));
}

// The function must be callable: the shared pointer is set even for an empty one, so the
// requirement would count as given and calling it would throw.
ExpectedBytes::ExpectedBytes(std::function<bool(const QByteArray& held)> accepts)
    : accepts_(std::make_shared<const std::function<bool(const QByteArray&)>>(std::move(accepts))) {}

// The mutex is not recursive, so code that holds it must not call write with coordinated set.
std::mutex& coordination() {
    static std::mutex lock;
    return lock;
}

void setWritableCheck(WritableCheck check) {
    // Null brings back the built-in check.
    writable.store(check ? check : &accessCheck);
}

bool mayWrite(const QByteArray& path) {
    return writable.load()(path);
}

void write(const Write& request) {
    // Checked here too so that a bad request fails without waiting for the lock.
    validateExport(request);
    if (!request.coordinated) {
        writeValidated(request);
        return;
    }
    std::lock_guard<std::mutex> lock(coordination());
    writeValidated(request);
}

} // namespace DiskEditorIO
