#include <QDir>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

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

QFuture<common::Outcome<common::Done, FileError>> createPrivateFolderInBackground(const QString& folder) {
    return platform::offThread<FileError>(platform::WorkPool::files(),
                                          [folder] { privateFolder::create(folder); });
}

} // namespace

QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::preserve(DocumentPointer document) {
    // The drive list belongs to the main thread; the images are read in the background under
    // each drive's own lock.
    QFuture<runtime::SnapshotsOutcome> snapshotting =
        snapshotsInBackground(runtime::sessionDrives(*document));
    runtime::SnapshotsOutcome snapshots = co_await snapshotting;
    if (!snapshots.ok()) {
        co_return QString::fromStdString(snapshots.error().description());
    }
    std::optional<QString> failure = co_await preserveSnapshots(std::move(snapshots.value()));
    co_return failure;
}

QCoro::Task<std::optional<QString>>
TessarineWorkspaceModel::preserveSnapshots(std::vector<runtime::RecoverySnapshot> snapshots) {
    QFuture<runtime::FilesOutcome> writing = runtime::preserveRecovery(std::move(snapshots), recoveryFolder_);
    runtime::FilesOutcome files = co_await writing;
    if (!files.ok()) {
        co_return QString::fromStdString(files.error().description());
    }
    if (files.value().isEmpty()) {
        co_return std::nullopt;
    }
    std::optional<QString> refreshFailure = co_await refreshRecoveryNotice();
    if (refreshFailure) {
        // The acknowledgements cannot be read: the new batch is still announced.
        for (const QString& file : files.value()) {
            QString batch = QFileInfo(QFileInfo(file).path()).fileName();
            if (!QUuid::fromString(batch).isNull()) {
                pendingRecoveryBatches_.insert(batch.toUpper());
            }
        }
        setRecoveryNotice(recoveryNoticeText);
    }
    co_return std::nullopt;
}

QCoro::Task<> TessarineWorkspaceModel::keepDiscardedChanges(TessarineDocument::ConnectionType transport,
                                                            DiscardedDiskChanges changes) {
    std::vector<runtime::RecoverySnapshot> snapshots;
    snapshots.push_back(
        {transport == TessarineDocument::ConnectionType::network ? runtime::ConnectionType::network
                                                                 : runtime::ConnectionType::serial,
         changes.driveNumber, QString::fromStdString(changes.imagePath), std::move(changes.image)});
    std::optional<QString> failure = co_await preserveSnapshots(std::move(snapshots));
    if (failure) {
        setError(QStringLiteral("The guest's changes to drive %1 could not be kept as a recovery copy. ")
                     .arg(changes.driveNumber) +
                 *failure);
    }
}

QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::refreshRecoveryNotice() {
    QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> querying =
        recoveryAcknowledgements_->pendingBatches();
    TessarineRecoveryAcknowledgements::NamesOutcome pending = co_await querying;
    if (!pending.ok()) {
        co_return QString::fromStdString(pending.error().description());
    }
    pendingRecoveryBatches_ = pending.value();
    setRecoveryNotice(pendingRecoveryBatches_.isEmpty() ? std::nullopt : std::optional(recoveryNoticeText));
    co_return std::nullopt;
}

QCoro::Task<> TessarineWorkspaceModel::dismissRecoveryNotice() {
    if (dismissingRecoveryNotice_ || pendingRecoveryBatches_.isEmpty()) {
        co_return;
    }
    setDismissingRecoveryNotice(true);
    QFuture<TessarineRecoveryAcknowledgements::DoneOutcome> acknowledging =
        recoveryAcknowledgements_->acknowledge(pendingRecoveryBatches_);
    TessarineRecoveryAcknowledgements::DoneOutcome acknowledged = co_await acknowledging;
    std::optional<QString> failure;
    if (!acknowledged.ok()) {
        failure = QString::fromStdString(acknowledged.error().description());
    } else {
        failure = co_await refreshRecoveryNotice();
    }
    if (failure) {
        setError(QStringLiteral("The recovery notice could not be dismissed. ") + *failure);
    }
    setDismissingRecoveryNotice(false);
}

QCoro::Task<> TessarineWorkspaceModel::showRecovery() {
    std::optional<QString> failure;
    if (recoveryFolder_.isEmpty()) {
        failure = QStringLiteral("There is no folder for personal profiles.");
    } else {
        QFuture<common::Outcome<common::Done, FileError>> creating =
            createPrivateFolderInBackground(recoveryFolder_);
        common::Outcome<common::Done, FileError> created = co_await creating;
        if (!created.ok()) {
            failure = QString::fromStdString(created.error().description());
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
