#pragma once

#include "editor/DiskEditorEntry.h"
#include "editor/DiskEditorHost.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

#include <memory>
#include <optional>

class DiskEditorDragFolder;

// What a drag of rows out of the file table carries. Linux desktops have no file promises, so
// the files travel as a "text/uri-list" of files that are written only when a receiver first
// asks for the list: each file is read from a private copy of the image as it was when the drag
// began (later edits never reach it) and written, new files only, through the host's guarded
// write into a fresh folder of the editor's private drag folder. A file that cannot be read or
// written (larger than 16 MiB, for one) is left out; the others are still written. With a move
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
    };

    explicit DiskEditorDragFiles(Source source);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The files written so far (writes them on first use).
    QList<QUrl> writtenFiles() const;

  protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

  private:
    void writeOnce() const;

    Source source_;
    mutable std::optional<QList<QUrl>> written_;
};
