#pragma once

#include "library/LibraryJSON.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace library {

// Strict reading of one JSON record (an object with known keys): required keys must be present
// with the stated JSON type, optional ones may be absent or null. Unknown keys are ignored. Every
// failure throws LibraryDecodingError naming the record's path and the key.
class RecordReader {
  public:
    RecordReader(const LibraryJSON& value, std::string path);

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view key) const;

    std::string text(std::string_view key) const;
    std::optional<std::string> optionalText(std::string_view key) const;
    std::int64_t int64(std::string_view key) const;
    std::optional<std::int64_t> optionalInt64(std::string_view key) const;
    QUrl url(std::string_view key) const;
    std::optional<QUrl> optionalURL(std::string_view key) const;
    // A key that must be present; its value may be anything, null included.
    const LibraryJSON& any(std::string_view key) const;
    // A key that must hold an array.
    const LibraryJSON::Array& array(std::string_view key) const;
    // A key that must hold an object.
    const LibraryJSON& object(std::string_view key) const;

    // Readers of one value (an array element or a member) at a given path.
    static std::string textValue(const LibraryJSON& value, const std::string& path);
    static std::int64_t int64Value(const LibraryJSON& value, const std::string& path);
    static QUrl urlValue(const LibraryJSON& value, const std::string& path);

  private:
    const LibraryJSON& value_;
    std::string path_;
    const LibraryJSON* present(std::string_view key) const;
};

// The URL text as the platform's parser reads it; none when it does not parse.
std::optional<QUrl> parseURL(const std::string& text);

} // namespace library
