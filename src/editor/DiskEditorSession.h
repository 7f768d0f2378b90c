#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>

// One editing session of a served drive, made by the editor host when it leases the drive.
struct DiskEditorSession {
    QUuid id;                                // new for every session; key of the host's lease table
    std::uint64_t token = 0;                 // always 0
    int drive = 0;                           // shown as "TS" and the number
    QString name;                            // last path component of the drive's image file
    QByteArray data;                         // the whole image as the drive held it when the lease began
    bool canApply = false;                   // the image file is writable and no other served drive uses it
    std::optional<QUrl> sourceURL;           // the drive's image file
    bool temporary = false;                  // always false
    std::optional<QString> applyRestriction; // why the edits cannot be applied; none when they can
    bool hardDisk = false;                   // always false
};
