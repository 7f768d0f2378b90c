#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <vector>

#include "Companion/Integration/ReceivedDisk.h"
#include "Companion/Integration/SessionKey.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "common/CancellationToken.h"

// Inserts the disk images that the companion application exported for a library release into one
// session's drives, as separate copies through the received-disk insertion: one disk into a chosen
// drive, a set of two to four disks into TS0 upward. Each exported file is read whole (at most 16 MiB)
// off the main thread. Once the files are read, the caller's stillCurrent check is awaited and the
// session must still be registered; a set's beforeMounting check is awaited once its copies are
// written, just before they are mounted. A check that throws ends the insertion with nothing inserted;
// a stale one ends with CompanionTransport::Cancelled. Main thread.
class LibraryDiskInsertion {
  public:
    using Check = std::function<QCoro::Task<>()>;

    static constexpr qint64 largestDisk = 16'777'216;

    LibraryDiskInsertion(TessarineCompanion& companion, SessionKey session);

    QCoro::Task<> mountLibraryDisk(QUrl file, std::int64_t drive, Check stillCurrent,
                                   common::CancellationSource cancel = {});
    QCoro::Task<> mountLibraryDiskSet(std::vector<QUrl> files, Check stillCurrent, Check beforeMounting,
                                      common::CancellationSource cancel = {});

    // An exported disk image: only a local, absolute "file:" address without query or fragment, naming
    // a regular file that is no symbolic link; read without blocking, at most 16 MiB. Throws the
    // editor's failures ("Import regular files, not folders.", "This file exceeds the 16 MiB limit.").
    static QByteArray readExportedDisk(const QUrl& file);

  private:
    QPointer<TessarineCompanion> companion_;
    SessionKey session_;
};
