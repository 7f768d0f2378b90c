#pragma once

#include "editor/DiskEditorEntry.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// The pending requests the editor model publishes for its sheets; each has a fresh `id`, so a
// new request always presents a fresh sheet.

// Files to import into the current folder, with the Disk BASIC file type (0 BASIC program,
// 1 BASIC data, 2 machine language, 3 text) and ASCII flag given to all of them.
struct DiskEditorImportRequest {
    QUuid id;
    QList<QUrl> urls;
    int type = 2;
    bool ascii = false;
};

// A new folder (no entry) or the rename of `entry`, with the proposed name.
struct DiskEditorNameRequest {
    QUuid id;
    std::optional<DiskEditorEntry> entry;
    QString name;
};

// The File Information sheet: a copy of the entry as listed and its details text.
struct DiskEditorInformation {
    QUuid id;
    DiskEditorEntry entry;
    QString details;
};
