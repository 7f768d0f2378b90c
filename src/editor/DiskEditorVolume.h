#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

// One volume (file system) of the edited image; its identity is `id`.
struct DiskEditorVolume {
    QString id;
    QString name = QStringLiteral("Volume");
    QString format; // "os9" or "decb"
    std::int64_t offset = 0;
    std::int64_t byteCount = 0;

    // A volume from the backend's dictionary; missing keys or other types give the defaults.
    static DiskEditorVolume fromDictionary(const QVariantMap& dictionary);

    friend bool operator==(const DiskEditorVolume&, const DiskEditorVolume&) = default;
};
