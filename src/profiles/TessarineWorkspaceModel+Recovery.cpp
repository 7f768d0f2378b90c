/*
 * Keeps guest disk changes as recovery copies and tells the user where they are. While the program
 * runs, snapshots are taken and written in the background by coroutines; when a signal ends it,
 * closeForSignal does the same steps synchronously and falls back to other folders. At startup,
 * recoverLastSession collects what the previous run left. The notice is rebuilt by
 * refreshRecoveryNotice from the batches not yet acknowledged, and dismissing it acknowledges the
 * remembered sets. pendingFallbackBatches_ matches fallbackAcknowledgements_ index by index.
 */
#include <QDir>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>
#include <unistd.h>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "platform/OffThread.h"
#include "profiles/PrivateFolder.h"
#include "profiles/TessarineProfileRuntime.h"
#include "profiles/TessarineWorkspaceModel.h"

namespace runtime = TessarineProfileRuntime;

namespace {

QFuture<runtime::SnapshotsOutcome> snapshotsInBackground(std::vector<runtime::SessionDrive> drives) {
    return platform::offThread<FileError>(platform::WorkPool::files(), [drives = std::move(drives)] {
        return runtime::recoverySnapshots(drives).take();
    });
}

// The folder is captured by value, so the job does not depend on the caller's string.
QFuture<common::Outcome<common::Done, FileError>> createPrivateFolderInBackground(const QString& folder) {
    return platform::offThread<FileError>(platform::WorkPool::files(),
                                          [folder] { privateFolder::create(folder); });
}

// How many files of the batches (by folder) hold the disk editor's unapplied edits.
QFuture<common::Outcome<int, FileError>>
countUnappliedEdits(std::vector<std::pair<QString, QSet<QString>>> batches) {
    return platform::offThread<FileError>(platform::WorkPool::files(), [batches = std::move(batches)] {
        int count = 0;
        for (const auto& [root, names] : batches) {
            for (const QString& batch : names) {
                // entryList gives bare names, so a file is judged by its name and not by its
                // contents. A batch folder that has disappeared lists nothing and adds 0.
                for (const QString& file : QDir(QDir(root).filePath(batch)).entryList(QDir::Files)) {
                    count += runtime::holdsUnappliedEdits(file) ? 1 : 0;
                }
            }
        }
        return count;
    });
}

// The copies of the snapshots, taken out before the snapshots go to their writer.
std::vector<std::shared_ptr<GuestChangeCopy>>
copiesOf(const std::vector<runtime::RecoverySnapshot>& snapshots) {
    std::vector<std::shared_ptr<GuestChangeCopy>> copies;
    for (const runtime::RecoverySnapshot& snapshot : snapshots) {
        copies.push_back(snapshot.copy);
    }
    return copies;
}

} // namespace

// Puts the notice together from up to three parts: where the copies are, which fallback folders
// were used, and how many disks have unapplied edits. Folders A and B appear as “A” and “B”,
// joined by "and".
QString TessarineWorkspaceModel::recoveryNotice(int unappliedEdits, const QStringList& fallbackFolders,
                                                bool inRecoveryFolder) {
    QStringList quoted;
    for (const QString& folder : fallbackFolders) {
        quoted.append(QStringLiteral("“%1”").arg(folder));
    }
    QString notice;
    if (inRecoveryFolder) {
        notice = recoveryNoticeText;
        if (!quoted.isEmpty()) {
            notice +=
                QStringLiteral(" Some were kept in %1 instead, because the Recovery folder could not be "
                               "written.")
                    .arg(quoted.join(QStringLiteral(" and ")));
        }
    } else {
        // Needs at least one fallback folder, or the sentence would name no place.
        // refreshRecoveryNotice ensures this by asking for a notice only when some folder has
        // pending batches.
        notice =
            QStringLiteral("Recovered guest disk changes are available in %1, because the Recovery folder "
                           "could not be written. The original disk images were kept.")
                .arg(quoted.join(QStringLiteral(" and ")));
    }
    // Singular and plural are worded apart, and a count of 0 adds nothing.
    if (unappliedEdits == 1) {
        notice += QStringLiteral(" They include the disk editor's unapplied edits of 1 disk.");
    } else if (unappliedEdits > 1) {
        notice += QStringLiteral(" They include the disk editor's unapplied edits of %1 disks.")
                      .arg(unappliedEdits);
    }
    return notice;
}

// The order is the order of trying: the home folder, then the temporary folder. The user id in the
// second name keeps users of a shared temporary folder apart.
QStringList TessarineWorkspaceModel::fallbackRecoveryFolders() {
    return {QDir::home().filePath(QStringLiteral("Tessarine Recovery")),
            QDir(QDir::tempPath()).filePath(QStringLiteral("Tessarine Recovery-%1").arg(::getuid()))};
}

// Runs to its end without a co_await, since no later turn of the event loop can be counted on. The
// order matters: read the editor's edits, stop the transports, take the snapshots, write them, and
// only then settle what becomes of the journals.
TessarineWorkspaceModel::Ending TessarineWorkspaceModel::closeForSignal() {
    ended_ = true;
    if (settingsWatch_) {
        settingsWatch_->watch(nullptr);
    }
    std::vector<runtime::RecoverySnapshot> snapshots;
    // The editor's working image first: nothing below may end its session before it is read.
    std::vector<UnappliedEdits> edits;
    if (services_.unappliedEdits) {
        edits = services_.unappliedEdits();
    }
    // No session before the profiles have loaded.
    std::vector<DocumentPointer> documents;
    if (session_) {
        documents.push_back(session_);
    }
    for (const auto& entry : sessions_) {
        // The current session may also be in sessions_; adding it twice would copy its drives
        // twice.
        if (entry.second.document != session_) {
            documents.push_back(entry.second.document);
        }
    }
    // No guest request reaches a drive from here on, so the copies hold every acknowledged write.
    for (const DocumentPointer& document : documents) {
        document->serialDriver().stop();
        document->tcpDriver().stop();
    }
    suspended_ = true;
    QStringList unreadable;
    for (const DocumentPointer& document : documents) {
        for (const runtime::SessionDrive& drive : runtime::sessionDrives(*document)) {
            // Drive by drive, so that one drive's failure costs no other drive its copy.
            runtime::SnapshotsOutcome taken =
                runtime::recoverySnapshots({drive}, VirtualDrive::WhileLeased::readGuestImage);
            if (!taken.ok()) {
                unreadable.append(QStringLiteral("TS%1: %2")
                                      .arg(drive.drive->driveNumber())
                                      .arg(userMessage(taken.error())));
                continue;
            }
            for (runtime::RecoverySnapshot& snapshot : taken.value()) {
                snapshots.push_back(std::move(snapshot));
            }
        }
    }
    // The editor's edits bring a drive number and an image but no transport, so they are filed
    // under the current session's, or under serial when there is no session.
    const runtime::ConnectionType transport =
        session_ && session_->connectionType() == TessarineDocument::ConnectionType::network
            ? runtime::ConnectionType::network
            : runtime::ConnectionType::serial;
    for (UnappliedEdits& edit : edits) {
        snapshots.push_back({transport, edit.driveNumber, edit.imagePath,
                             VirtualDrive::Bytes(edit.image.begin(), edit.image.end()),
                             runtime::RecoverySnapshot::Kind::unappliedEdits});
    }
    Ending ending = keepForEnding(snapshots);
    // Settled by the result of the write alone, before unreadable drives are counted as a loss
    // below. The copies that did reach a folder are therefore still reported as kept.
    runtime::copiesEnded(copiesOf(snapshots), !ending.lost);
    // One unreadable drive is enough to enter here, and then the drives of all the documents are
    // told to keep their changes, including those whose copies were written.
    if (ending.lost || !unreadable.isEmpty()) {
        // The program ends: where no copy could be written, the journals are all that is left.
        for (const DocumentPointer& document : documents) {
            for (const runtime::SessionDrive& drive : runtime::sessionDrives(*document)) {
                drive.drive->keepChangesForNextStart("the program ended without a recovery copy of them");
            }
        }
    }
    // Failures can be listed even when nothing was lost, for example when the Recovery folder
    // failed but a fallback folder took the copies. Drives that could not be read come first.
    ending.failures = unreadable + ending.failures;
    ending.lost = ending.lost || !unreadable.isEmpty();
    return ending;
}

// Tries the folders in turn and stops at the first that takes all the snapshots. If the Recovery
// folder fails and the first fallback works, the result has one failure line, the fallback as its
// folder, usedFallback set and lost still false.
TessarineWorkspaceModel::Ending
TessarineWorkspaceModel::keepForEnding(const std::vector<runtime::RecoverySnapshot>& snapshots) {
    Ending ending;
    // Having nothing to keep is not a loss, and no folder is touched.
    if (snapshots.empty()) {
        return ending;
    }
    const RecoveryWriter write =
        services_.writeRecovery ? services_.writeRecovery : runtime::preserveRecoveryNow;
    QStringList roots;
    if (!recoveryFolder_.isEmpty()) {
        roots.append(recoveryFolder_);
    }
    // A list supplied by the services replaces the default one entirely; an empty list leaves just
    // the Recovery folder.
    roots += services_.fallbackRecoveryFolders.value_or(fallbackRecoveryFolders());
    for (const QString& root : roots) {
        runtime::FilesOutcome written = write(snapshots, root);
        if (written.ok()) {
            ending.files = written.value();
            ending.folder = root;
            ending.usedFallback = root != recoveryFolder_;
            return ending;
        }
        ending.failures.append(QStringLiteral("%1: %2").arg(root, userMessage(written.error())));
    }
    // Reached when each folder in the list has failed, or when the list was empty.
    ending.lost = true;
    return ending;
}

QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::saveForEnding() {
    suspended_ = true; // the stopped transports keep the stored connection flags
    std::optional<QString> failure = co_await saveActive();
    co_return failure;
}

// Answers no value on success and the user's text on failure. All drives are read in one call, so
// a failure there ends the work before anything is written, unlike closeForSignal, which goes
// drive by drive.
QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::preserve(DocumentPointer document,
                                                                      std::optional<QString> root) {
    // The drive list belongs to the main thread; the images are read in the background under
    // each drive's own lock.
    QFuture<runtime::SnapshotsOutcome> snapshotting =
        snapshotsInBackground(runtime::sessionDrives(*document));
    runtime::SnapshotsOutcome snapshots = co_await snapshotting;
    if (!snapshots.ok()) {
        co_return userMessage(snapshots.error());
    }
    std::optional<QString> failure = co_await preserveSnapshots(std::move(snapshots.value()), root);
    co_return failure;
}

// Writes the snapshots in the background, then reports to their copies whether the write
// succeeded. A failed write returns its text; a successful one also updates the notice when the
// files went to the Recovery folder.
QCoro::Task<std::optional<QString>>
TessarineWorkspaceModel::preserveSnapshots(std::vector<runtime::RecoverySnapshot> snapshots,
                                           std::optional<QString> root) {
    const QString folder = root.value_or(recoveryFolder_);
    // Collected before the snapshots are moved away, because copiesEnded needs these pointers
    // after the write.
    const std::vector<std::shared_ptr<GuestChangeCopy>> copies = copiesOf(snapshots);
    for (runtime::RecoverySnapshot& snapshot : snapshots) {
        snapshot.copy.reset(); // the writer's thread never decides
    }
    QFuture<runtime::FilesOutcome> writing =
        services_.writeRecovery ? platform::offThread<FileError>(
                                      platform::WorkPool::files(),
                                      [write = services_.writeRecovery, snapshots = std::move(snapshots),
                                       folder] { return write(snapshots, folder).take(); })
                                : runtime::preserveRecovery(std::move(snapshots), folder);
    runtime::FilesOutcome files = co_await writing;
    runtime::copiesEnded(copies, files.ok());
    if (!files.ok()) {
        co_return userMessage(files.error());
    }
    // The notice stays as it is when no file was written or when the caller chose another folder.
    if (files.value().isEmpty() || folder != recoveryFolder_) {
        co_return std::nullopt;
    }
    std::optional<QString> refreshFailure = co_await refreshRecoveryNotice();
    if (refreshFailure) {
        // The acknowledgements cannot be read: the new batch is still announced.
        for (const QString& file : files.value()) {
            // The batch is the name of the folder the file lies in: for Recovery/<UUID>/disk.img
            // the inner path ends in the UUID. A file whose folder is not named by a UUID is
            // passed over.
            QString batch = QFileInfo(QFileInfo(file).path()).fileName();
            if (!QUuid::fromString(batch).isNull()) {
                pendingRecoveryBatches_.insert(batch.toUpper());
            }
        }
        setRecoveryNotice(recoveryNoticeFullText());
    }
    // Also the answer after a failed refresh: the copies are on disk, and that is what the caller
    // asked about.
    co_return std::nullopt;
}

QCoro::Task<> TessarineWorkspaceModel::keepDiscardedChanges(TessarineDocument::ConnectionType transport,
                                                            DiscardedDiskChanges changes) {
    // Read before changes is moved into the snapshot, because the error text below still needs it.
    const qint64 driveNumber = changes.driveNumber;
    std::vector<runtime::RecoverySnapshot> snapshots;
    snapshots.push_back(runtime::snapshotOfLeftChanges(transport == TessarineDocument::ConnectionType::network
                                                           ? runtime::ConnectionType::network
                                                           : runtime::ConnectionType::serial,
                                                       std::move(changes)));
    std::optional<QString> failure = co_await preserveSnapshots(std::move(snapshots));
    // Nothing is returned to the caller, so the error shown to the user is the only report of a
    // failure.
    if (failure) {
        setError(QStringLiteral("The guest's changes to drive %1 could not be kept as a recovery copy. ")
                     .arg(driveNumber) +
                 *failure);
    }
}

namespace {

QFuture<common::Outcome<startupRecovery::Findings>> recoverInBackground(startupRecovery::Places places) {
    return platform::offThread(platform::WorkPool::files(),
                               [places = std::move(places)] { return startupRecovery::run(places); });
}

} // namespace

// An empty base folder must stay empty: joined to "Journals" it would become a path relative to
// the working directory.
QString TessarineWorkspaceModel::journalFolder() const {
    return folder_.isEmpty() ? QString() : QDir(folder_).filePath(QStringLiteral("Journals"));
}

// Stores its findings in lastSessionNotes_ and lastSessionWroteCopies_ and logs them. It does not
// set the notice itself; refreshRecoveryNotice puts the notes in front when it next runs.
QCoro::Task<> TessarineWorkspaceModel::recoverLastSession() {
    if (recoveryFolder_.isEmpty()) {
        co_return;
    }
    QFuture<common::Outcome<startupRecovery::Findings>> recovering =
        recoverInBackground({journalFolder(), recoveryFolder_, services_.editorLeftovers});
    common::Outcome<startupRecovery::Findings> found = co_await recovering;
    // A failed run, or one that found neither files nor notes, leaves both fields unchanged and
    // logs nothing.
    if (!found.ok() || (found.value().files.isEmpty() && found.value().notes.isEmpty())) {
        co_return;
    }
    lastSessionNotes_ = found.value().notes;
    // The unexpected end goes first, so the notes after it read as its consequences.
    if (found.value().crashed) {
        lastSessionNotes_.prepend(startupRecovery::unexpectedEndText);
    }
    lastSessionWroteCopies_ = !found.value().files.isEmpty();
    if (services_.log) {
        services_.log(recoveryNoticeFullText());
    }
}

// Two notes plus written copies give three texts joined by spaces; with neither, the result is
// empty.
QString TessarineWorkspaceModel::recoveryNoticeFullText() const {
    return (lastSessionNotes_ + (lastSessionWroteCopies_ ? QStringList{recoveryNoticeText} : QStringList()))
        .join(QLatin1Char(' '));
}

// Gathers everything into locals first and changes the workspace only at the end. If the main
// record cannot be read, it returns the reason and leaves the pending sets and the notice as they
// were.
QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::refreshRecoveryNotice() {
    QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> querying =
        recoveryAcknowledgements_->pendingBatches();
    TessarineRecoveryAcknowledgements::NamesOutcome pending = co_await querying;
    if (!pending.ok()) {
        co_return userMessage(pending.error());
    }
    const QSet<QString> inRecoveryFolder = pending.value();
    std::vector<std::pair<QString, QSet<QString>>> batches{{recoveryFolder_, inRecoveryFolder}};
    std::vector<QSet<QString>> inFallbacks;
    QStringList fallbacksInUse;
    for (const auto& fallback : fallbackAcknowledgements_) {
        // A fallback folder that cannot be read announces nothing; the Recovery folder still does.
        QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> fallbackQuerying =
            fallback->pendingBatches();
        TessarineRecoveryAcknowledgements::NamesOutcome fallbackPending = co_await fallbackQuerying;
        // A set is added even for a folder that failed, because dismissRecoveryNotice looks these
        // sets up by the index of their folder.
        inFallbacks.push_back(fallbackPending.ok() ? fallbackPending.value() : QSet<QString>());
        if (!inFallbacks.back().isEmpty()) {
            fallbacksInUse.append(fallback->root());
            batches.emplace_back(fallback->root(), inFallbacks.back());
        }
    }
    int unappliedEdits = 0;
    if (!inRecoveryFolder.isEmpty() || !fallbacksInUse.isEmpty()) {
        QFuture<common::Outcome<int, FileError>> counting = countUnappliedEdits(std::move(batches));
        common::Outcome<int, FileError> unapplied = co_await counting;
        // A failed count costs only the sentence about unapplied edits, not the notice.
        unappliedEdits = unapplied.ok() ? unapplied.value() : 0;
    }
    // The batches and the notice change together.
    pendingRecoveryBatches_ = inRecoveryFolder;
    pendingFallbackBatches_ = std::move(inFallbacks);
    QStringList notice = lastSessionNotes_;
    if (!inRecoveryFolder.isEmpty() || !fallbacksInUse.isEmpty()) {
        notice.append(recoveryNotice(unappliedEdits, fallbacksInUse, !inRecoveryFolder.isEmpty()));
    }
    // With no notes and no pending batches the notice is removed, not set to an empty text.
    setRecoveryNotice(notice.isEmpty() ? std::nullopt : std::optional(notice.join(QLatin1Char(' '))));
    co_return std::nullopt;
}

// Acknowledges the Recovery folder's batches, then each fallback folder's, then rebuilds the
// notice. The first failure skips the remaining steps; what was acknowledged before it stays
// recorded.
QCoro::Task<> TessarineWorkspaceModel::dismissRecoveryNotice() {
    // The flag is set before the first co_await, so a second call made while this one waits
    // returns here.
    if (dismissingRecoveryNotice_ || !recoveryNotice_) {
        co_return;
    }
    // Cleared before the refresh, which would otherwise put the notes back at the front of the
    // notice.
    lastSessionNotes_.clear();
    setDismissingRecoveryNotice(true);
    std::optional<QString> failure;
    if (!pendingRecoveryBatches_.isEmpty()) {
        // Passes the remembered set instead of listing the folder again, so a batch that has
        // arrived since then stays pending.
        QFuture<TessarineRecoveryAcknowledgements::DoneOutcome> acknowledging =
            recoveryAcknowledgements_->acknowledge(pendingRecoveryBatches_);
        TessarineRecoveryAcknowledgements::DoneOutcome acknowledged = co_await acknowledging;
        if (!acknowledged.ok()) {
            failure = userMessage(acknowledged.error());
        }
    }
    for (std::size_t i = 0; i < fallbackAcknowledgements_.size() && !failure; ++i) {
        // A folder without pending batches gets no acknowledgements file written for it.
        if (pendingFallbackBatches_[i].isEmpty()) {
            continue;
        }
        QFuture<TessarineRecoveryAcknowledgements::DoneOutcome> acknowledging =
            fallbackAcknowledgements_[i]->acknowledge(pendingFallbackBatches_[i]);
        TessarineRecoveryAcknowledgements::DoneOutcome acknowledged = co_await acknowledging;
        if (!acknowledged.ok()) {
            failure = userMessage(acknowledged.error());
        }
    }
    if (!failure) {
        // The notice is rebuilt, not just cleared: batches that are still pending, such as ones
        // written meanwhile, are announced again.
        failure = co_await refreshRecoveryNotice();
    }
    if (failure) {
        setError(QStringLiteral("The recovery notice could not be dismissed. ") + *failure);
    }
    // Must be reached on every path after the flag was set, or no later dismissal would get past
    // the check at the top.
    setDismissingRecoveryNotice(false);
}

// Creates the folder before opening it, since it may not exist until a first copy is written.
// Without a configured folder, or when creation fails, the user sees the reason and nothing is
// opened.
QCoro::Task<> TessarineWorkspaceModel::showRecovery() {
    std::optional<QString> failure;
    if (recoveryFolder_.isEmpty()) {
        failure = QStringLiteral("There is no folder for personal profiles.");
    } else {
        QFuture<common::Outcome<common::Done, FileError>> creating =
            createPrivateFolderInBackground(recoveryFolder_);
        common::Outcome<common::Done, FileError> created = co_await creating;
        if (!created.ok()) {
            failure = userMessage(created.error());
        }
    }
    if (failure) {
        setError(QStringLiteral("The Recovery folder could not be opened. ") + *failure);
        co_return;
    }
    if (services_.openFolder) {
        services_.openFolder(recoveryFolder_);
    }
}
