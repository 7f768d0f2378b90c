#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <vector>

// The private folder of one working-copy store: "YarrowDiskEditor-" and a new upper-case UUID,
// made with mode 0700 inside an existing folder. The folder is locked (flock) for as long as
// its store lives, so a sweep of stale folders, in this process or another one of the same
// user, never takes a folder that is in use.
class WorkingFolder {
  public:
    static constexpr const char* kPrefix = "YarrowDiskEditor-";

    // Makes the folder; no intermediate folders are made. Fails with DiskEditorFileFailure.
    static std::unique_ptr<WorkingFolder> create(const QString& parent);

    ~WorkingFolder(); // releases the lock only; `removeLater` removes the folder
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const QString& path() const { return path_; }

    // Removes the folder with everything in it on a worker thread, then lets its lock go.
    // A failure is ignored. The object is spent afterwards.
    void removeLater();
    // Removes it now, on the calling thread.
    void removeNow();

    // Removes this user's working folders in `parent` that nobody holds locked and that have not
    // changed for `age`: folders left behind by a program that ended without cleaning up.
    static void sweepStale(const QString& parent, std::chrono::seconds age);
    // Those folders, locked by this process until the objects go (removeNow() removes one).
    static std::vector<std::unique_ptr<WorkingFolder>> claimStale(const QString& parent,
                                                                  std::chrono::seconds age);

  private:
    WorkingFolder(QString path, int lock) : path_(std::move(path)), lock_(lock) {}

    QString path_;
    int lock_ = -1;
};
