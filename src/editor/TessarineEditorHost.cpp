/*
 * Carries an editing session from a served drive to the editor and back. Beginning a session takes
 * a lease on the drive, copies its image on a worker and records the lease in leases_ under the
 * session's id; cancelling or applying looks that id up, finishes the lease with its token and
 * drops the entry. The work is done in coroutines, so the host and its drives can change at every
 * co_await and are checked again afterwards. File writes, whether for applying or for saving
 * copies and exports, are packed into one request and run on the editor's worker pool.
 */
#include "editor/TessarineEditorHost.h"

#include "editor/DiskEditorFailure.h"
#include "editor/DiskEditorIO.h"
#include "editor/DiskEditorUI.h"
#include "platform/OffThread.h"

#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString kSessionChanged =
    QStringLiteral("This disk session changed or is read-only. Save an edited copy instead.");

// Makes a deep copy, so the result no longer depends on the drive's memory.
QByteArray asData(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

VirtualDrive::Bytes asBytes(const QByteArray& data) {
    return VirtualDrive::Bytes(data.begin(), data.end());
}

// Gives null both when there is no host and when no served drive has the number.
std::shared_ptr<VirtualDrive> driveNumbered(TessarineHost* host, int number) {
    if (!host)
        return nullptr;
    for (const std::shared_ptr<VirtualDrive>& drive : host->virtualDrives())
        if (drive->driveNumber() == number)
            return drive;
    return nullptr;
}

// Compares the objects, not the drive numbers: another drive object that has since taken the same
// number does not count.
bool holds(TessarineHost* host, const std::shared_ptr<VirtualDrive>& drive) {
    if (!host || !drive)
        return false;
    for (const std::shared_ptr<VirtualDrive>& served : host->virtualDrives())
        if (served == drive)
            return true;
    return false;
}

// The order of the buttons matters: beginDiskEditor goes on only for answer 0, the first one.
DiskEditorUI::Alert activityAlert(int drive) {
    return DiskEditorUI::alert(
        QStringLiteral("Finish disk activity on the CoCo before editing"),
        QStringLiteral(
            "Stop any program using TS%1. Tessarine will make this drive unavailable while the editor "
            "is open. Applying changes requires you to reset the real CoCo before using the disk "
            "again.")
            .arg(drive),
        {QStringLiteral("Open Editor"), QStringLiteral("Cancel")});
}

// canonicalFilePath gives an empty string for a file that does not exist. The cleaned absolute
// path then stands in, so a target that is still to be made can be compared too.
QString resolvedPath(const QUrl& url) {
    const QString path = QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath());
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// The guarded write as a job for a worker thread.
QFuture<common::Outcome<common::Done>> launchWrite(DiskEditorIO::Write request) {
    // The request is moved into the job, which then owns all it needs and does not refer back to
    // the calling coroutine.
    return platform::offThread(platform::WorkPool::editor(),
                               [request = std::move(request)] { DiskEditorIO::write(request); });
}

} // namespace

TessarineEditorHost::TessarineEditorHost(std::shared_ptr<DiskEditorDocument> document,
                                         std::shared_ptr<DiskEditorCompanion> companion)
    : document_(std::move(document)), companion_(std::move(companion)) {}

TessarineEditorHost::~TessarineEditorHost() = default;

// Compares the resolved paths first, which also works for files that do not exist. Only when they
// differ is the file system asked, and then both files must exist to match.
bool TessarineEditorHost::sameFile(const QUrl& a, const QUrl& b) {
    const QString first = resolvedPath(a);
    const QString second = resolvedPath(b);
    if (first == second)
        return true;
    struct stat one {};
    struct stat other {};
    if (::stat(QFile::encodeName(first).constData(), &one) != 0 ||
        ::stat(QFile::encodeName(second).constData(), &other) != 0)
        return false;
    // An inode number is unique only within its file system, so the device must match as well.
    return one.st_ino == other.st_ino && one.st_dev == other.st_dev;
}

bool TessarineEditorHost::serves(const std::shared_ptr<VirtualDrive>& drive) const {
    return holds(document_->currentHost(), drive);
}

// Asks the user first, then leases, then copies. Nothing is leased until the user has agreed and
// the drive has been checked again, so the failures before that point have nothing to undo. Throws
// DiskEditorCancellation when the user declines or the drive went away during the question, and
// DiskEditorFailure with a text for the user in the other refusals.
QCoro::Task<DiskEditorSession> TessarineEditorHost::beginDiskEditor(int driveNumber) {
    if (!companion_->editorAvailable())
        throw DiskEditorFailure(
            QStringLiteral("Install the matching Yarrow Rozo version to use Disk Image Editor."));
    const std::shared_ptr<VirtualDrive> drive = driveNumbered(document_->currentHost(), driveNumber);
    if (!drive)
        throw DiskEditorFailure(QStringLiteral("Insert a disk before editing it."));
    std::shared_ptr<DiskEditorUI> window = companion_->window(*document_);
    if (!window)
        throw DiskEditorFailure(QStringLiteral("Open a Tessarine session window first."));

    QCoro::Task<int> asking = window->showAlert(activityAlert(driveNumber));
    const int answer = co_await asking;
    // Gives up this coroutine's share of the window, so that it is not kept alive during the copy.
    window.reset();
    if (answer != 0)
        throw DiskEditorCancellation();

    // The guest went on meanwhile: the drive may be gone, or a transaction under way.
    TessarineHost* host = document_->currentHost();
    // The host is fetched anew because the one from before the question may be gone. holds() is
    // false for a null host, so the call on host below is reached only with a real one.
    if (!holds(host, drive))
        throw DiskEditorCancellation();
    if (!host->isAtDiskChangeBoundary())
        throw DiskEditorFailure(QStringLiteral(
            "The CoCo is in the middle of a disk transaction. Let it finish, then open the editor again."));

    // There is no suspension between the checks above and this call, so on the main thread nothing
    // can come between them.
    VirtualDrive::EditorLease lease = drive->beginEditorLease();
    QByteArray data;
    // Until the entry goes into leases_, no other method can end this lease, so a failed copy has
    // to end it here. The job captures a share of the drive, which keeps the drive alive while its
    // image is being read.
    try {
        // The editor's copy is made on its worker while the lease keeps the image as it is: an image
        // may be hundreds of MiB, and this is the thread that serves the guest.
        QCoro::Task<QByteArray> copying = platform::valueOf(platform::offThread(
            platform::WorkPool::editor(), [drive, image = lease.image] { return asData(image); }));
        data = co_await copying;
    } catch (...) { // the copy failed: the drive goes back to the guest and the failure on
        drive->finishEditorLease(lease.token, std::nullopt);
        throw;
    }

    DiskEditorSession session;
    session.id = QUuid::createUuid();
    session.drive = driveNumber;
    session.data = std::move(data);
    const std::string imagePath = drive->imagePath();
    // A drive without an image file keeps these values: unique, but not writable. It can be edited
    // and saved as a copy, but canApply stays false.
    bool unique = true;
    bool writable = false;
    if (!imagePath.empty()) {
        const QUrl source = QUrl::fromLocalFile(QString::fromStdString(imagePath));
        session.sourceURL = source;
        session.name = source.fileName();
        // sameFile is used rather than comparing URLs, so a second drive that reaches the file
        // through a symbolic or hard link is found too.
        for (const QUrl& other : companion_->assignedURLs(drive.get()))
            if (sameFile(other, source)) {
                unique = false;
                break;
            }
        writable = DiskEditorIO::mayWrite(QFile::encodeName(source.toLocalFile()));
    }
    // When both conditions fail, the text about the other drive is the one given, since the tests
    // below ask for unique first.
    session.canApply = writable && unique;
    if (!unique)
        session.applyRestriction =
            QStringLiteral("Another served drive uses this file. Save an edited copy instead.");
    else if (!session.canApply)
        session.applyRestriction =
            QStringLiteral("The source image is read-only. Save an edited copy instead.");

    // From here on the session can be cancelled or applied. The token is stored because
    // finishEditorLease needs it to end this lease.
    leases_.insert(session.id, Lease{drive, lease.token, session});
    companion_->editorLeasesChanged();
    co_return session;
}

// Gives the drive back without a new image. An unknown id, such as that of a session already
// cancelled or applied, is ignored, so a second call does nothing.
QCoro::Task<> TessarineEditorHost::cancelDiskEditor(DiskEditorSession session) {
    const auto found = leases_.find(session.id);
    if (found == leases_.end())
        co_return;
    // Copied before the erase, which would leave a reference into the table dangling.
    const Lease lease = found.value();
    leases_.erase(found);
    lease.disk->finishEditorLease(lease.token, std::nullopt);
    companion_->editorLeasesChanged();
}

// Works in three steps: write the file, build the drive's new image, hand it over. The lease is
// held throughout, and its entry is removed only after the hand-over. If a step throws, the entry
// therefore stays, and the session can still be cancelled.
QCoro::Task<> TessarineEditorHost::applyDiskEditor(DiskEditorSession session, QByteArray data,
                                                   bool restartConfirmed) {
    const auto found = leases_.constFind(session.id);
    // The end test must come before serves(), which reads through the iterator. serves() also
    // proves that the current host is not null, which the boundary check below relies on.
    if (!restartConfirmed || !session.canApply || found == leases_.constEnd() || !serves(found->disk) ||
        !session.sourceURL)
        throw DiskEditorFailure(kSessionChanged);
    // A copy, not a reference: other sessions may be added or removed while this coroutine is
    // suspended, and that can move the table's entries.
    const Lease lease = found.value();
    TessarineHost* host = document_->currentHost();
    if (!host->isAtDiskChangeBoundary())
        throw DiskEditorFailure(
            QStringLiteral("Let the CoCo's current transaction finish before applying edits."));

    DiskEditorIO::Write request;
    // Copied, not moved, because the same bytes are needed again after the write to build the
    // drive's image.
    request.data = data;
    request.target = *session.sourceURL;
    request.protecting = companion_->assignedURLs(lease.disk.get());
    request.allowEmpty = false;
    // The file must still hold what the drive last loaded: the drive's baseline, which cannot
    // change while the lease is held.
    request.replacing = DiskEditorIO::ExpectedBytes([disk = lease.disk](const QByteArray& held) {
        return disk->matchesBaseline(std::span(reinterpret_cast<const std::uint8_t*>(held.constData()),
                                               static_cast<std::size_t>(held.size())));
    });
    request.requireNew = false;
    request.coordinated = true;
    request.maximum = kLargestImage;
    QCoro::Task<common::Done> writing = platform::valueOf(launchWrite(std::move(request)));
    // The write must finish before the drive gets the new bytes. If it throws, the drive still has
    // its old image.
    co_await writing;
    // The drive's new image and its digest are made on the editor's worker: the image may be
    // hundreds of MiB, and the drive takes it on the thread that serves the guest.
    QCoro::Task<VirtualDrive::LoadedImage> handing = platform::valueOf(platform::offThread(
        platform::WorkPool::editor(), [data] { return VirtualDrive::LoadedImage::of(asBytes(data)); }));
    VirtualDrive::LoadedImage image = co_await handing;

    // The drive may have been taken out during the two waits. The file is already written by now,
    // which is why the message tells the user that the edits were saved.
    if (!serves(lease.disk))
        throw DiskEditorFailure(QStringLiteral(
            "The served disk changed. Your edited copy was saved; insert it again before use."));
    lease.disk->finishEditorLease(lease.token, std::move(image));
    // Removed by id, since the iterator found at the start may no longer be valid after the waits.
    leases_.remove(session.id);
    companion_->editorLeasesChanged();
}

// Puts the caller's own source, if there is one, ahead of the files assigned to drives. A file
// that is in both appears twice.
QList<QUrl> TessarineEditorHost::protectedURLs(const std::optional<QUrl>& source) const {
    QList<QUrl> urls;
    if (source)
        urls.append(*source);
    urls.append(companion_->assignedURLs(nullptr));
    return urls;
}

// The shared path of the three save methods, which differ only in the flags and the limit they
// pass. It needs no session or lease. The arguments are taken by value because the coroutine
// outlives the call expression that started it.
QCoro::Task<> TessarineEditorHost::guardedSave(QByteArray data, QUrl target, std::optional<QUrl> protecting,
                                               std::optional<QByteArray> replacing, bool requireNew,
                                               bool allowEmpty, bool coordinated, qint64 maximum) {
    DiskEditorIO::Write request;
    request.data = std::move(data);
    request.target = std::move(target);
    request.protecting = protectedURLs(protecting);
    request.allowEmpty = allowEmpty;
    request.replacing = std::move(replacing);
    request.requireNew = requireNew;
    request.coordinated = coordinated;
    request.maximum = maximum;
    QCoro::Task<common::Done> writing = platform::valueOf(launchWrite(std::move(request)));
    co_await writing;
}

// An export may be empty, since a file on a disk can have no bytes, and is limited to
// kLargestExport.
QCoro::Task<> TessarineEditorHost::saveDiskEditorExport(QByteArray data, QUrl target,
                                                        std::optional<QUrl> protecting,
                                                        std::optional<QByteArray> replacing,
                                                        bool requireNew) {
    QCoro::Task<> saving = guardedSave(std::move(data), std::move(target), std::move(protecting),
                                       std::move(replacing), requireNew, true, true, kLargestExport);
    co_await saving;
}

// Differs from an export in two ways: empty data is not allowed, and the limit is kLargestImage.
QCoro::Task<> TessarineEditorHost::saveDiskEditorImageCopy(QByteArray data, QUrl target,
                                                           std::optional<QUrl> protecting,
                                                           std::optional<QByteArray> replacing,
                                                           bool requireNew) {
    QCoro::Task<> saving = guardedSave(std::move(data), std::move(target), std::move(protecting),
                                       std::move(replacing), requireNew, false, true, kLargestImage);
    co_await saving;
}

// Takes no expected old content and requires a new file, so it is not meant to replace one. It is
// also the only save that passes coordinated as false.
QCoro::Task<> TessarineEditorHost::savePromisedDiskEditorExport(QByteArray data, QUrl target,
                                                                std::optional<QUrl> protecting) {
    QCoro::Task<> saving = guardedSave(std::move(data), std::move(target), std::move(protecting),
                                       std::nullopt, true, true, false, kLargestExport);
    co_await saving;
}

// Built from the session's drive number alone, so it works whether or not the lease still exists.
DiskEditorPresentation TessarineEditorHost::diskEditorPresentation(const DiskEditorSession& session) const {
    const QString drive = QString::number(session.drive);
    DiskEditorPresentation texts;
    texts.context = QStringLiteral("TS%1 · Guest disk access suspended").arg(drive);
    texts.applyHint = QStringLiteral("After applying changes, reset the real CoCo before using this disk.");
    texts.applyButtonTitle = QStringLiteral("Apply to TS%1…").arg(drive);
    texts.applyConfirmationTitle = QStringLiteral("Apply edits to the Tessarine disk?");
    texts.applyConfirmationMessage = QStringLiteral(
        "The source image will be saved and Tessarine will serve the edited bytes. Reset the real CoCo "
        "before "
        "using it again so it cannot reuse old directory or allocation information. This does not remotely "
        "reset the computer.");
    texts.applyConfirmationAction = QStringLiteral("Apply Disk Changes");
    texts.closeNotice = QStringLiteral("Apply your edits, save an edited copy, or close the editor before "
                                       "quitting. The served drive remains unavailable while editing.");
    return texts;
}
