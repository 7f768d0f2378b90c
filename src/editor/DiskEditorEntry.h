#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

// One file or folder of a listed directory. Two entries are equal when all eleven fields are:
// that is how the file table tells a changed row and how stale requests are recognised.
struct DiskEditorEntry {
    QString name;
    QString path; // from the volume's root, components joined by "/"
    QString type; // display text of the kind
    QString encoding;
    QString attributes;
    std::int64_t size = 0;
    double modified = 0; // seconds since 1970
    bool directory = false;
    int owner = 0;
    int group = 0;
    int permissions = 0;

    // An entry from the backend's dictionary: a missing key, or a value of another type, gives
    // the field's default (the path defaults to the name).
    static DiskEditorEntry fromDictionary(const QVariantMap& dictionary);

    friend bool operator==(const DiskEditorEntry&, const DiskEditorEntry&) = default;
};
