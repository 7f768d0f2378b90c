#pragma once

#include "library/LibraryJSON.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace library {

class JsonTextWriter;

// A file attached to a release: cover art, a manual or another document.
struct SoftwareLibraryAsset {
    std::string id;
    std::string name;
    std::string kind; // "manual" marks a manual
    QUrl sourceURL;
    std::optional<std::string> sha256;
    std::optional<std::int64_t> byteSize;
    std::string credit;
    std::string matchStatus; // "personal" for the user's own files
    std::string matchReason;
    std::optional<QUrl> manualURL;
    // The manual address exactly as the catalog wrote it: a parsed address has its scheme and host
    // lower-cased, while the manual rule compares them as written.
    std::optional<std::string> manualURLText;
    std::optional<QUrl> thumbnailURL;
    std::optional<std::string> thumbnailSHA256;
    std::optional<std::int64_t> thumbnailByteSize;

    bool isManual() const { return kind == "manual"; }

    static SoftwareLibraryAsset decode(const LibraryJSON& value, const std::string& path);
    void encode(JsonTextWriter& writer) const;

    friend bool operator==(const SoftwareLibraryAsset&, const SoftwareLibraryAsset&) = default;
};

} // namespace library
