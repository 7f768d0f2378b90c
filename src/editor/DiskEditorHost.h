#pragma once

#include "editor/DiskEditorPresentation.h"
#include "editor/DiskEditorSession.h"

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// The editor's one way to a served drive and to the user's files. The editor model and the
// window coordinator hold their host through this interface; every operation runs on the main
// thread. The asynchronous ones resume their caller when they finish and may fail with a
// DiskEditorError (DiskEditorFailure.h), a cancellation included. Arguments are taken by value:
// they outlive the caller's frame while the operation runs.
class DiskEditorHost {
  public:
    virtual ~DiskEditorHost() = default;

    // Leases the drive to the editor: the guest gets an error for that drive until the
    // session is cancelled or applied.
    virtual QCoro::Task<DiskEditorSession> beginDiskEditor(int drive) = 0;
    // Ends the lease; the drive keeps the bytes it had.
    virtual QCoro::Task<> cancelDiskEditor(DiskEditorSession session) = 0;
    // Writes the edited image to the drive's file and serves it; the session then has ended.
    // `restartConfirmed` says the user accepted that the real machine will be reset.
    virtual QCoro::Task<> applyDiskEditor(DiskEditorSession session, QByteArray data,
                                          bool restartConfirmed) = 0;
    // Writes an exported file (at most 16 MiB). `protecting` is the editor's source image;
    // `replacing`, when given, the bytes the target must still hold; `requireNew` refuses an
    // existing target.
    virtual QCoro::Task<> saveDiskEditorExport(QByteArray data, QUrl target, std::optional<QUrl> protecting,
                                               std::optional<QByteArray> replacing, bool requireNew) = 0;
    // Writes an edited copy of the whole image (at most 512 MiB), with the same guards.
    virtual QCoro::Task<> saveDiskEditorImageCopy(QByteArray data, QUrl target,
                                                  std::optional<QUrl> protecting,
                                                  std::optional<QByteArray> replacing, bool requireNew) = 0;
    // Writes a file promised by a drag out of the file table: new files only.
    virtual QCoro::Task<> savePromisedDiskEditorExport(QByteArray data, QUrl target,
                                                       std::optional<QUrl> protecting) = 0;
    // The texts that fit the session's disk.
    virtual DiskEditorPresentation diskEditorPresentation(const DiskEditorSession& session) const = 0;
};
