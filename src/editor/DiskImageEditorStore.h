#pragma once

#include "editor/DiskEditorContents.h"
#include "editor/DiskImageEditorStoreChange.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class WorkingFolder;

// The private files of one disk-editing session, and the only caller of the editor backend.
// "Working.dsk" in a private working folder holds the whole image being edited, "Volume.dsk"
// the selected volume extracted from it. Every listing, read and edit goes through the volume
// file; an edit writes the volume back into the whole image, and a failed edit puts the whole
// image back as it was and extracts the volume again.
//
// The asynchronous operations run on worker threads one at a time per store and resume their
// caller on its thread; different stores run independently (the backend serializes its calls).
// Their failures are DiskEditorError values (DiskEditorFailure.h). The folder is removed, on a
// worker thread, when the last holder lets the store go.
class DiskImageEditorStore : public std::enable_shared_from_this<DiskImageEditorStore> {
  public:
    static constexpr qint64 kLargestImage = 536870912; // 512 MiB
    static constexpr qint64 kLargestFile = 16777216;   // 16 MiB

    // A ready store on a copy of `data`, on the given volume or the first one found. Runs on
    // the calling thread; fails with "Choose a disk image within the 512 MiB limit." before
    // anything is made, and leaves no folder behind when it fails later.
    static std::shared_ptr<DiskImageEditorStore> create(const QByteArray& data,
                                                        const std::optional<QString>& selectedVolumeID);
    // The same on a worker thread.
    static QCoro::Task<std::shared_ptr<DiskImageEditorStore>> open(QByteArray data,
                                                                   std::optional<QString> selectedVolumeID);
    // Offers the whole image of each working folder that a program which ended without cleaning
    // up left in the temporary folder (nobody holds it); a folder whose image keep answers true
    // for is removed. Runs on the calling thread.
    static void offerLeftovers(const std::function<bool(const QString& workingImage)>& keep);
    // Whether an image of `size` bytes may be edited at all.
    static bool acceptsImageSize(qint64 size) { return size > 0 && size <= kLargestImage; }

    ~DiskImageEditorStore();
    DiskImageEditorStore(const DiskImageEditorStore&) = delete;
    DiskImageEditorStore& operator=(const DiskImageEditorStore&) = delete;

    QUrl directory() const { return directory_; }
    QUrl image() const { return image_; }
    QUrl volume() const { return volume_; }
    QString volumeID() const;

    // The directory at `path` of the selected volume (the empty path is the root).
    QCoro::Task<DiskEditorContents> contents(QString path);
    // Switches to another volume of the image and lists its root; a failure keeps the old one.
    QCoro::Task<DiskEditorContents> selectVolume(QString volumeID);
    // Puts a whole-image snapshot back and lists `path` in it; a failure keeps the image.
    QCoro::Task<DiskEditorContents> restore(QByteArray bytes, QString path);
    // Performs one edit on the current folder `path` and lists it; a failure keeps the image.
    QCoro::Task<DiskEditorContents> change(DiskImageEditorChange change, QString path);
    // A file's bytes, and the backend's description of the OS-9 modules it holds.
    QCoro::Task<QByteArray> read(QString path);
    QCoro::Task<QString> info(QString path);

    // A file of the host's file system, at most `maximum` bytes: a folder or anything but a
    // regular file is refused with "Import regular files, not folders." (a FIFO without
    // blocking), a larger file with "This file exceeds the N MiB limit.". Runs on the caller's
    // thread.
    static QByteArray hostBytes(const QUrl& url, qint64 maximum);

    // The synchronous forms of the operations above, for work already off the main thread.
    DiskEditorContents contentsNow(const QString& path);
    DiskEditorContents selectVolumeNow(const QString& volumeID);
    DiskEditorContents restoreNow(const QByteArray& bytes, const QString& path);
    DiskEditorContents changeNow(const DiskImageEditorChange& change, const QString& path);
    QByteArray readNow(const QString& path);
    QString infoNow(const QString& path);

  private:
    explicit DiskImageEditorStore(std::unique_ptr<WorkingFolder> folder);

    void prepare(const QByteArray& data, const std::optional<QString>& selectedVolumeID);
    DiskEditorContents list(const QString& path) const;
    QList<DiskEditorVolume> discover() const;
    void extract(const QString& volumeID) const;
    void finishInterruptedWrite() const;
    QByteArray readWorking() const;
    void writeWorking(const QByteArray& bytes) const;
    void perform(const DiskImageEditorChange& change, const QString& path) const;
    // Puts `fallback` back after a failed restore or edit, then rethrows the first failure
    // (or the rollback's own).
    [[noreturn]] void rollBack(const QByteArray& fallback, std::exception_ptr failure) const;

    std::unique_ptr<WorkingFolder> folder_;
    QUrl directory_;
    QUrl image_;
    QUrl volume_;
    std::mutex serial_;          // held by the operation that runs
    mutable std::mutex idMutex_; // guards volumeID_ alone, so reading it never waits for work
    QString volumeID_;
};
