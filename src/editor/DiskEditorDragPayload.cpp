/*
 * Turns a move request into a compact JSON text that can travel with a drag, and turns such text
 * back into a payload. Encoding joins escaped strings by hand; decoding lets Qt parse the text and
 * checks the keys before it fills a payload. Both directions share one form for identifiers, 36
 * characters without braces.
 */
#include "editor/DiskEditorDragPayload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QByteArray jsonString(const QString& text) {
    // A one-element array is the smallest document Qt writes a string in; its brackets are cut.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // For the text a"b the array is ["a\"b"], 8 characters; cutting the first and last leaves the
    // 6 of "a\"b", already quoted and escaped.
    return array.mid(1, array.size() - 2);
}

// Qt also parses identifiers in braces, which take 38 characters; the length test keeps those out.
// Either letter case passes, but a null identifier is refused even when it is written out in full.
std::optional<QUuid> uuidOf(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const QUuid id = QUuid::fromString(text);
    if (text.size() != 36 || id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

DiskEditorDragPayload::DiskEditorDragPayload(const DiskEditorMoveRequest& request)
    : editorID(request.editorID), revision(request.revision), sessionID(request.sessionID),
      sourcePath(request.sourcePath) {
    for (const DiskEditorEntry& file : request.files)
        files.append(file.path);
}

QByteArray DiskEditorDragPayload::encoded() const {
    // Written by hand so the keys keep this order (Qt's JSON objects sort their keys).
    QByteArray json = "{\"editorID\":" + jsonString(uuidText(editorID)) +
                      ",\"revision\":" + jsonString(uuidText(revision)) +
                      ",\"sessionID\":" + jsonString(uuidText(sessionID)) +
                      ",\"sourcePath\":" + jsonString(sourcePath) + ",\"files\":[";
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The comma goes before each file but the first, so two files give ["a","b"] and none give
        // [].
        if (i > 0)
            json += ',';
        json += jsonString(files[i]);
    }
    return json + "]}";
}

std::optional<DiskEditorDragPayload> DiskEditorDragPayload::decoded(const QByteArray& data) {
    if (data.size() > kLargestData)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const std::optional<QUuid> editor = uuidOf(object.value(QLatin1String("editorID")));
    const std::optional<QUuid> revision = uuidOf(object.value(QLatin1String("revision")));
    const std::optional<QUuid> session = uuidOf(object.value(QLatin1String("sessionID")));
    const QJsonValue source = object.value(QLatin1String("sourcePath"));
    const QJsonValue files = object.value(QLatin1String("files"));
    if (!editor || !revision || !session || !source.isString() || !files.isArray())
        return std::nullopt;
    DiskEditorDragPayload payload;
    payload.editorID = *editor;
    payload.revision = *revision;
    payload.sessionID = *session;
    payload.sourcePath = source.toString();
    // One element that is not a string refuses the whole payload, so a caller never receives a
    // shortened list. An empty array is accepted.
    for (const QJsonValue& file : files.toArray()) {
        if (!file.isString())
            return std::nullopt;
        payload.files.append(file.toString());
    }
    return payload;
}
