#pragma once

#include "editor/DiskEditorEntry.h"
#include "editor/DiskEditorHost.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DiskEditorDragFolder;

// What a drag of rows out of the file table carries. Linux desktops have no file promises, so
// the files travel as a "text/uri-list" of files in a fresh folder of the editor's private drag
// folder. Writing starts when the drag begins and runs off the main thread: each file is read from a
// private copy of the image as it was when the drag began (later edits never reach it) and written
// as a new file through the host's guarded write, which puts it in place whole or not at all. A
// receiver's request is answered at once with every dragged file: a file that cannot be read or
// written (larger than 16 MiB, for one) never appears, so the receiver finds it missing and reports
// it, and the user is told which file failed and why; the others are still written. With a move
// request the drag also carries the internal payload that the table recognises as a move.
class DiskEditorDragFiles : public QMimeData {
    Q_OBJECT

  public:
    struct Source {
        QByteArray snapshot; // the whole image at the start of the drag
        QString volumeID;
        QList<DiskEditorEntry> files;
        std::shared_ptr<DiskEditorHost> host;
        std::optional<QUrl> sourceURL;
        std::shared_ptr<DiskEditorDragFolder> folder;
        std::optional<QByteArray> payload;
        // Told, on the main thread, of each file that could not be written, in words for the user.
        std::function<void(const QString& message)> reportFailure;
    };

    explicit DiskEditorDragFiles(Source source);
    ~DiskEditorDragFiles() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // Every file the drag carries, where it is (or is being) written.
    QList<QUrl> promisedFiles() const { return promised_; }
    // The files written so far, and whether the writing has ended.
    QList<QUrl> writtenFiles() const;
    bool writingFinished() const;

  signals:
    // The writing has ended (every file written or reported).
    void finished();

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  public:
    // What the writing has come to (shared with the writing, which may outlive the drag).
    struct Progress;

  private:
    Source source_;
    QList<QUrl> promised_;
    std::shared_ptr<Progress> progress_;
};
