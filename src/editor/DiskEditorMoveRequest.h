#pragma once

#include "editor/DiskEditorEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

// Files of the current folder to move, frozen with everything that says which editor state they
// came from: every later step checks that the open editor still matches it exactly, and a
// request that no longer matches is refused, never repaired.
struct DiskEditorMoveRequest {
    QUuid id;
    QUuid editorID;
    QUuid revision;
    QUuid sessionID;
    QString sourcePath; // the folder the files are in ("" for the root)
    QList<DiskEditorEntry> files;
    QByteArray bytes; // the whole image of the listing the files came from
};
