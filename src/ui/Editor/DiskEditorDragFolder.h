#pragma once

#include <QString>

#include <memory>
#include <optional>

class WorkingFolder;

// The private folder (mode 0700, "YarrowDiskEditor-<UUID>" in the per-user temporary folder)
// into which files dragged out of one editor window are written when a receiver asks for them.
// Made on first use; removed, with everything in it, when the window closes. Folders a crashed
// run left behind are swept with the editor's other stale working folders.
class DiskEditorDragFolder {
  public:
    DiskEditorDragFolder();
    ~DiskEditorDragFolder();

    // A new empty folder for one drag; none when no private folder can be made or after close.
    std::optional<QString> folderForDrag();
    // Removes the folder; later drags write nothing.
    void close();
    bool closed() const { return closed_; }

  private:
    std::unique_ptr<WorkingFolder> folder_;
    bool closed_ = false;
};
