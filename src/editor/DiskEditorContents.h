#pragma once

#include "editor/DiskEditorEntry.h"
#include "editor/DiskEditorVolume.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// What every listing of the working-copy store returns: one directory of the selected volume,
// the whole image as it is after the operation, and the volume's figures.
struct DiskEditorContents {
    QList<DiskEditorEntry> entries; // in the backend's order
    QByteArray bytes;               // the whole working image
    QString format;                 // "os9" or "decb"; empty when unknown
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> used;
    std::optional<std::int64_t> free;
    std::int64_t preservedBytes = 0; // bytes of the image outside the selected volume
    QList<DiskEditorVolume> volumes;
    QString volumeID;
};
