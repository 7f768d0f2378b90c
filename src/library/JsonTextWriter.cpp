/*
 * Appends each token straight to one string, with a single flag telling whether the next one needs
 * a comma before it. An object with members a = 1 and b = 2 gives {"a":1,"b":2}: the brace clears
 * the flag, the value 1 sets it, and key b then writes the comma. Nesting is not tracked, so the
 * caller must pair the begin and end calls and give each key one value.
 */
#include "library/JsonTextWriter.h"

namespace library {

void JsonTextWriter::separate() {
    if (needsComma_)
        out_ += ',';
    needsComma_ = true;
}

void JsonTextWriter::beginObject() {
    separate();
    out_ += '{';
    needsComma_ = false;
}

void JsonTextWriter::endObject() {
    out_ += '}';
    // The closed object is itself a finished value, so whatever follows it needs a comma.
    needsComma_ = true;
}

void JsonTextWriter::beginArray() {
    separate();
    out_ += '[';
    needsComma_ = false;
}

void JsonTextWriter::endArray() {
    out_ += ']';
    needsComma_ = true;
}

void JsonTextWriter::key(std::string_view name) {
    separate();
    // dump() adds the quotes and escapes.
    out_ += LibraryJSON::makeString(std::string(name)).dump();
    out_ += ':';
    // The value comes directly after the colon, so its separate() must not write a comma.
    needsComma_ = false;
}

void JsonTextWriter::text(std::string_view value) {
    separate();
    out_ += LibraryJSON::makeString(std::string(value)).dump();
}

void JsonTextWriter::int64(std::int64_t value) {
    separate();
    out_ += std::to_string(value);
}

void JsonTextWriter::url(const QUrl& value) {
    text(value.toString(QUrl::FullyEncoded).toStdString());
}

void JsonTextWriter::json(const LibraryJSON& value) {
    separate();
    out_ += value.dump();
}

void JsonTextWriter::member(std::string_view name, std::string_view value) {
    key(name);
    text(value);
}

void JsonTextWriter::member(std::string_view name, std::int64_t value) {
    key(name);
    int64(value);
}

void JsonTextWriter::member(std::string_view name, const QUrl& value) {
    key(name);
    url(value);
}

void JsonTextWriter::member(std::string_view name, const LibraryJSON& value) {
    key(name);
    json(value);
}

void JsonTextWriter::member(std::string_view name, const std::optional<std::string>& value) {
    // An absent value writes neither the key nor a null.
    if (value)
        member(name, std::string_view(*value));
}

void JsonTextWriter::member(std::string_view name, const std::optional<std::int64_t>& value) {
    if (value)
        member(name, *value);
}

void JsonTextWriter::member(std::string_view name, const std::optional<QUrl>& value) {
    if (value)
        member(name, *value);
}

} // namespace library
