#pragma once

#include <QJsonObject>
#include <QString>
#include <cstdint>

// Readers of required JSON fields for the update records: each returns the field's value or
// throws AppUpdateDecodingError when the key is missing or holds another JSON type.
namespace updates::json {
QString requiredString(const QJsonObject& object, const char* key);
std::int64_t requiredInteger(const QJsonObject& object, const char* key);
QJsonObject requiredObject(const QJsonObject& object, const char* key);
// A string field that must also read as an address.
QString requiredURL(const QJsonObject& object, const char* key);
// The top-level object of a JSON document.
QJsonObject documentObject(const QByteArray& bytes);
} // namespace updates::json
