#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <vector>

#include "Companion/Integration/ReceivedDisk.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "common/CancellationToken.h"

// What the library window's opening shows now: the drive chosen for single disks, the identity of the
// opening, its session and whether its window is on screen.
struct LibraryInsertionTarget {
    std::int64_t drive = 0;
    std::uint64_t generation = 0;
    QPointer<QObject> document;
    bool windowVisible = false;
};

// Inserts the disk images that the companion application exported for a library release into the
// library window's session, as separate copies through the received-disk insertion: one disk into the
// chosen drive, a set of two to four disks into TS0 upward. Each exported file is read whole (at most
// 16 MiB) off the main thread; after every wait the window's opening, session and (for one disk) drive
// are checked again, and a stale insertion ends with CompanionTransport::Cancelled, inserting nothing.
// Main thread.
class LibraryDiskInsertion {
  public:
    using TargetSource = std::function<LibraryInsertionTarget()>;
    using CatalogCheck = std::function<QCoro::Task<>()>;

    static constexpr qint64 largestDisk = 16'777'216;

    LibraryDiskInsertion(TessarineCompanion& companion, TargetSource target);

    QCoro::Task<> mountLibraryDisk(QUrl file, QObject* document, common::CancellationSource cancel = {});
    QCoro::Task<> mountLibraryDiskSet(std::vector<QUrl> files, QObject* document, CatalogCheck checkCatalog,
                                      common::CancellationSource cancel = {});

    // An exported disk image: only a local, absolute "file:" address without query or fragment, naming
    // a regular file that is no symbolic link; read without blocking, at most 16 MiB. Throws the
    // editor's failures ("Import regular files, not folders.", "This file exceeds the 16 MiB limit.").
    static QByteArray readExportedDisk(const QUrl& file);

  private:
    static QCoro::Task<> checkBeforeMounting(CatalogCheck checkCatalog, TargetSource target,
                                             std::uint64_t generation, QPointer<QObject> document);
    TessarineCompanion::Validation setCheck(CatalogCheck checkCatalog, std::uint64_t generation,
                                            QObject* document) const;

    QPointer<TessarineCompanion> companion_;
    TargetSource target_;
};
