#pragma once

#include "editor/DiskEditorEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <variant>

// The edits the editor model hands to the working-copy store, one backend operation (or one
// per file or entry) each, all against the volume file.
namespace DiskImageEditorStoreChange {

struct ImportFiles {
    QList<QUrl> urls;
    int type = 2; // Disk BASIC file type 0 to 3
    bool ascii = false;
    bool replace = false;
};
struct Folder {
    QString name;
};
struct Rename {
    QString path;
    QString name;
};
struct Delete {
    QList<DiskEditorEntry> entries;
};
struct Os9Metadata {
    QString path;
    int permissions = 0;
    int ownerUser = 0;
    int ownerGroup = 0;
};
struct MoveFiles {
    QStringList paths;
    QString destination;
};

} // namespace DiskImageEditorStoreChange

using DiskImageEditorChange =
    std::variant<DiskImageEditorStoreChange::ImportFiles, DiskImageEditorStoreChange::Folder,
                 DiskImageEditorStoreChange::Rename, DiskImageEditorStoreChange::Delete,
                 DiskImageEditorStoreChange::Os9Metadata, DiskImageEditorStoreChange::MoveFiles>;
