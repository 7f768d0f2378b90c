#pragma once

// The JSON library's side of the companion link's JSON, for the link's implementation files and their
// tests only: compact output, strict input (required keys present and of their type, UUIDs in the
// hyphenated form, padded standard base64), unknown keys ignored, nesting bounded so that hostile input
// never exhausts the stack.

#include "Companion/CompanionJSON.h"

#include <QUrl>

#include <nlohmann/json.hpp>

namespace CompanionJSON {

using json = nlohmann::json;

struct Value::Data {
    json value;
};

// The value a Value holds, and a Value holding a value.
inline const json& valueOf(const Value& value) {
    return value.data().value;
}
Value valueFrom(json value);

// Parses one JSON text (any top-level value); throws CompanionTransport::DecodingError.
json parse(std::string_view text);
// Compact JSON text; throws EncodingError.
std::string dump(const json& value);

// Reads the fields of one JSON object; every failure throws CompanionTransport::DecodingError.
// A null value counts as absent; a required field must be present and of its type.
class ObjectReader {
  public:
    ObjectReader(const json& value, const char* record);

    const json& value(const char* key) const;
    const json* optionalValue(const char* key) const;

    std::string string(const char* key) const;
    std::optional<std::string> optionalString(const char* key) const;
    bool boolean(const char* key) const;
    std::optional<bool> optionalBoolean(const char* key) const;
    std::int64_t integer(const char* key) const;
    std::optional<std::int64_t> optionalInteger(const char* key) const;
    common::Uuid uuid(const char* key) const;
    std::optional<common::Uuid> optionalUuid(const char* key) const;
    QByteArray bytes(const char* key) const;
    std::optional<QByteArray> optionalBytes(const char* key) const;
    double date(const char* key) const;
    std::optional<double> optionalDate(const char* key) const;
    QUrl url(const char* key) const;
    std::optional<QUrl> optionalUrl(const char* key) const;

    [[noreturn]] void fail(const char* key, const char* problem) const;

  private:
    const json& object_;
    const char* record_;
};

// Conversions of single values (used by the reader and for bare top-level values).
std::string stringValue(const json& value, const char* what);
common::Uuid uuidValue(const json& value, const char* what);
json uuidJSON(const common::Uuid& id);
json urlJSON(const QUrl& url);

// Writes an optional field only when present.
template <typename T> void putOptional(json& object, const char* key, const std::optional<T>& value) {
    if (value) {
        object[key] = *value;
    }
}
void putOptional(json& object, const char* key, const std::optional<common::Uuid>& value);
void putOptional(json& object, const char* key, const std::optional<QByteArray>& value);
void putOptional(json& object, const char* key, const std::optional<QUrl>& value);

} // namespace CompanionJSON
