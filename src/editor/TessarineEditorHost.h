#pragma once

#include "editor/DiskEditorCompanion.h"
#include "editor/DiskEditorDocument.h"
#include "editor/DiskEditorHost.h"

#include "common/Uuid.h"

#include <QHash>
#include <QUuid>

#include <memory>

class VirtualDrive;

// The editor host of one connection document: leases a served drive to the editor (the guest
// gets status 240 for it meanwhile), ends the lease, or applies the edited image (the file is
// written first, guarded and atomic, then the drive serves the bytes, only at a disk-change
// boundary), and performs the editor's guarded file writes off the main thread.
//
// Main thread only. Releasing a host ends none of its leases.
//
// The companion integration makes one host per registered document and hands it to the editor
// window coordinator:
//   auto host = std::make_shared<TessarineEditorHost>(
//       std::make_shared<FunctionDiskEditorDocument>([document] { return &document->currentHost(); }),
//       companion);
//   editors.edit(driveNumber, host); // the application's DiskImageEditorCoordinator
class TessarineEditorHost : public DiskEditorHost {
  public:
    static constexpr qint64 kLargestImage = 536870912; // 512 MiB
    static constexpr qint64 kLargestExport = 16777216; // 16 MiB

    TessarineEditorHost(std::shared_ptr<DiskEditorDocument> document,
                        std::shared_ptr<DiskEditorCompanion> companion);
    ~TessarineEditorHost() override;

    QCoro::Task<DiskEditorSession> beginDiskEditor(int drive) override;
    QCoro::Task<> cancelDiskEditor(DiskEditorSession session) override;
    QCoro::Task<> applyDiskEditor(DiskEditorSession session, QByteArray data, bool restartConfirmed) override;
    QCoro::Task<> saveDiskEditorExport(QByteArray data, QUrl target, std::optional<QUrl> protecting,
                                       std::optional<QByteArray> replacing, bool requireNew) override;
    QCoro::Task<> saveDiskEditorImageCopy(QByteArray data, QUrl target, std::optional<QUrl> protecting,
                                          std::optional<QByteArray> replacing, bool requireNew) override;
    QCoro::Task<> savePromisedDiskEditorExport(QByteArray data, QUrl target,
                                               std::optional<QUrl> protecting) override;
    DiskEditorPresentation diskEditorPresentation(const DiskEditorSession& session) const override;

    // Whether two file URLs name one file: equal once symbolic links are resolved, or the same
    // file number on the same file system (a hard link).
    static bool sameFile(const QUrl& a, const QUrl& b);

    // Sessions whose drive is leased now.
    qsizetype leaseCount() const { return leases_.size(); }

  private:
    struct Lease {
        std::shared_ptr<VirtualDrive> disk;
        common::Uuid token;
        DiskEditorSession session;
    };

    bool serves(const std::shared_ptr<VirtualDrive>& drive) const;
    QList<QUrl> protectedURLs(const std::optional<QUrl>& source) const;
    QCoro::Task<> guardedSave(QByteArray data, QUrl target, std::optional<QUrl> protecting,
                              std::optional<QByteArray> replacing, bool requireNew, bool allowEmpty,
                              bool coordinated, qint64 maximum);

    std::shared_ptr<DiskEditorDocument> document_;
    std::shared_ptr<DiskEditorCompanion> companion_;
    QHash<QUuid, Lease> leases_;
};
