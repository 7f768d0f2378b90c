#pragma once

#include "library/LibraryJSON.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace library {

// Writes compact JSON text with object keys in the order they are given (records encode their
// fields in declared order; optional fields that are absent are left out).
class JsonTextWriter {
  public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void text(std::string_view value);
    void int64(std::int64_t value);
    void url(const QUrl& value);
    void json(const LibraryJSON& value);

    void member(std::string_view name, std::string_view value);
    void member(std::string_view name, const std::string& value) { member(name, std::string_view(value)); }
    void member(std::string_view name, const char* value) { member(name, std::string_view(value)); }
    void member(std::string_view name, std::int64_t value);
    void member(std::string_view name, const QUrl& value);
    void member(std::string_view name, const LibraryJSON& value);
    void member(std::string_view name, const std::optional<std::string>& value);
    void member(std::string_view name, const std::optional<std::int64_t>& value);
    void member(std::string_view name, const std::optional<QUrl>& value);

    const std::string& result() const { return out_; }

  private:
    std::string out_;
    bool needsComma_ = false;
    void separate();
};

} // namespace library
