#pragma once

#include <QList>
#include <QUrl>

#include <memory>

class DiskEditorDocument;
class DiskEditorUI;
class VirtualDrive;

// What the editor host needs of the companion integration: whether the editor may be used, the
// session window registered for a document (its alerts are shown there), the image files every
// drive of every registered session serves, and the notification that a lease began or ended.
// Main thread only.
class DiskEditorCompanion {
  public:
    virtual ~DiskEditorCompanion() = default;

    // True when the last availability check found the matching companion application.
    virtual bool editorAvailable() const = 0;
    // The window registered for `document`, as the place for its alerts; none when the document
    // is not registered or its window is gone.
    virtual std::shared_ptr<DiskEditorUI> window(const DiskEditorDocument& document) const = 0;
    // One file URL per drive holding an image, over every registered session window whose
    // document still exists and both of its hosts, leaving out `excluding` (by identity) and
    // drives without an image path. Never fails.
    virtual QList<QUrl> assignedURLs(const VirtualDrive* excluding) const = 0;
    // Sent after a lease was taken, ended or applied, so views showing edited drives refresh.
    virtual void editorLeasesChanged() = 0;
};
