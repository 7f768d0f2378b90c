#pragma once

#include "editor/DiskEditorMoveRequest.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// What a drag of rows inside the editor's file table carries: which editor, image state, session
// and folder the files came from, and their paths in order. A small JSON object; the image bytes
// never travel with it.
struct DiskEditorDragPayload {
    static constexpr QLatin1StringView kMimeType{"application/x-com.quenbury.yarrowplus.disk-editor-files"};
    static constexpr qint64 kLargestData = 16777216; // larger data is refused without decoding

    QUuid editorID;
    QUuid revision;
    QUuid sessionID;
    QString sourcePath;
    QStringList files;

    DiskEditorDragPayload() = default;
    explicit DiskEditorDragPayload(const DiskEditorMoveRequest& request);

    // One JSON object with the five keys in this order, the identifiers in upper case.
    QByteArray encoded() const;
    // The payload in `data`; none when it is too large, not a JSON object, lacks a key or holds
    // a value of another type. Keys in any order; unknown keys are ignored.
    static std::optional<DiskEditorDragPayload> decoded(const QByteArray& data);

    friend bool operator==(const DiskEditorDragPayload&, const DiskEditorDragPayload&) = default;
};
