#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

// Puts disk images that the companion application exported for a session (a library release's files)
// into the session's drives, each as a separate copy, all at once. The companion integration gives one
// to every session it serves. Once the files are read, stillCurrent is awaited; a set's beforeMounting
// is awaited once its copies are written, just before they are mounted; a check that throws ends the
// insertion with nothing inserted. Each insertion throws its first failure (common::OperationCancelled
// when it became stale). Main thread.
class ReceivedDiskInserter {
  public:
    using Check = std::function<QCoro::Task<>()>;

    virtual ~ReceivedDiskInserter() = default;
    // One disk into the drive, replacing what it holds.
    virtual QCoro::Task<> insertDisk(QUrl file, std::int64_t drive, Check stillCurrent) = 0;
    // Two to four disks into TS0 upward; the mounted disks they would replace are asked about first.
    virtual QCoro::Task<> insertDiskSet(std::vector<QUrl> files, Check stillCurrent,
                                        Check beforeMounting) = 0;
};
