/*
 * Turns the members of one JSON object into C++ values, or throws with the full path of the member
 * at fault. Required readers go through any(), which refuses an absent key; optional ones go
 * through present() and treat an absent key and a JSON null alike. Both then share the static
 * value readers, so the type rules are the same for either kind.
 */
#include "library/RecordReader.h"

#include "library/LibraryDecodingError.h"

namespace library {

// Keeps a reference to the value, not a copy, so the JSON must outlive the reader.
RecordReader::RecordReader(const LibraryJSON& value, std::string path)
    : value_(value), path_(std::move(path)) {
    if (!value_.isObject())
        throw LibraryDecodingError(path_, "expected an object");
}

// Joins with a dot: path "games" and key "title" give "games.title", while an empty path gives
// just "title".
std::string RecordReader::pathOf(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// The pointer leads into the JSON object itself. Null means that the key is absent; a member
// holding JSON null still gives a pointer.
const LibraryJSON* RecordReader::present(std::string_view key) const {
    const auto& members = value_.object();
    auto found = members.find(key);
    if (found == members.end())
        return nullptr;
    return &found->second;
}

const LibraryJSON& RecordReader::any(std::string_view key) const {
    const LibraryJSON* member = present(key);
    if (!member)
        throw LibraryDecodingError(pathOf(key), "missing");
    return *member;
}

std::string RecordReader::text(std::string_view key) const {
    return textValue(any(key), pathOf(key));
}

std::optional<std::string> RecordReader::optionalText(std::string_view key) const {
    const LibraryJSON* member = present(key);
    if (!member || member->isNull())
        return std::nullopt;
    return textValue(*member, pathOf(key));
}

std::int64_t RecordReader::int64(std::string_view key) const {
    return int64Value(any(key), pathOf(key));
}

std::optional<std::int64_t> RecordReader::optionalInt64(std::string_view key) const {
    const LibraryJSON* member = present(key);
    if (!member || member->isNull())
        return std::nullopt;
    return int64Value(*member, pathOf(key));
}

QUrl RecordReader::url(std::string_view key) const {
    return urlValue(any(key), pathOf(key));
}

std::optional<QUrl> RecordReader::optionalURL(std::string_view key) const {
    const LibraryJSON* member = present(key);
    if (!member || member->isNull())
        return std::nullopt;
    return urlValue(*member, pathOf(key));
}

const LibraryJSON::Array& RecordReader::array(std::string_view key) const {
    const LibraryJSON& member = any(key);
    if (!member.isArray())
        throw LibraryDecodingError(pathOf(key), "expected an array");
    return member.array();
}

// Returns the plain value; pass it with pathOf(key) to another RecordReader to read a nested
// record with full paths in its errors.
const LibraryJSON& RecordReader::object(std::string_view key) const {
    const LibraryJSON& member = any(key);
    if (!member.isObject())
        throw LibraryDecodingError(pathOf(key), "expected an object");
    return member;
}

std::string RecordReader::textValue(const LibraryJSON& value, const std::string& path) {
    const std::string* text = value.stringPointer();
    if (!text)
        throw LibraryDecodingError(path, "expected a string");
    return *text;
}

// The exact integer is preferred; only without one is the general number given to wholeInt64. A
// number that neither accepts is refused, not rounded here.
std::int64_t RecordReader::int64Value(const LibraryJSON& value, const std::string& path) {
    if (!value.isNumber())
        throw LibraryDecodingError(path, "expected a number");
    if (auto exact = value.exactInteger())
        return *exact;
    if (auto whole = wholeInt64(*value.number()))
        return *whole;
    throw LibraryDecodingError(path, "expected a whole number that fits 64 bits");
}

QUrl RecordReader::urlValue(const LibraryJSON& value, const std::string& path) {
    // A value of the wrong type fails inside textValue with its own message, so the one below
    // concerns only strings that do not parse.
    auto url = parseURL(textValue(value, path));
    if (!url)
        throw LibraryDecodingError(path, "not a valid URL");
    return *url;
}

std::optional<QUrl> parseURL(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Read back from its own encoding, so a record holds the URL as it will be written: a "#" in a
    // fragment is kept as written but encoded as "%23", and would otherwise read back unequal.
    QUrl written(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    // The encoded form is parsed anew and can be refused in its turn, so it needs its own test.
    if (!written.isValid())
        return std::nullopt;
    return written;
}

} // namespace library
