#pragma once

#include "editor/DiskEditorEntry.h"
#include "editor/DiskEditorHost.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DiskEditorDragFolder;
class DiskImageEditorStore;

// What a drag of rows out of the file table carries. Linux desktops have no file promises, so
// the files travel as a "text/uri-list" of files in a fresh folder of the editor's private drag
// folder, and they are written before the drag begins: a receiver may ask for them and open them at
// once. Each file is read from the editor's own store (nothing else is made of the image) and
// written as a new file through the host's guarded write, which puts it in place whole or not at
// all, both off the main thread. A file that cannot be read or written (larger than 16 MiB, for
// one) is left out of the drag and the user is told which file failed and why; the others still
// travel. With a move request the drag also carries the internal payload that the table
// recognises as a move.
class DiskEditorDragFiles : public QMimeData {
    Q_OBJECT

  public:
    struct Source {
        std::shared_ptr<DiskImageEditorStore> store;
        QList<DiskEditorEntry> files;
        std::shared_ptr<DiskEditorHost> host;
        std::optional<QUrl> sourceURL;
        std::shared_ptr<DiskEditorDragFolder> folder;
        // Told, on the main thread, of each file that could not be written, in words for the user.
        std::function<void(const QString& message)> reportFailure;
    };

    // Writes the source's files, one after another, into a new folder of the drag folder and puts
    // the ones written into `written`.
    static QCoro::Task<> write(Source source, std::shared_ptr<QList<QUrl>> written);

    DiskEditorDragFiles(QList<QUrl> files, std::optional<QByteArray> payload);
    ~DiskEditorDragFiles() override;

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The files the drag carries, every one of them already written.
    const QList<QUrl>& files() const { return files_; }

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    QList<QUrl> files_;
    std::optional<QByteArray> payload_;
};
