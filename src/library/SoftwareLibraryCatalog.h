#pragma once

#include "library/SoftwareLibraryTitle.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// The software catalog as the companion application sends it: titles in catalog order and a
// free-form text map describing the catalog.
struct SoftwareLibraryCatalog {
    std::vector<SoftwareLibraryTitle> titles;
    std::map<std::string, std::string> metadata;

    // Every release of every title, title by title.
    std::vector<SoftwareLibraryRelease> releases() const;
    std::size_t releaseCount() const;
    // The sorted distinct categories of the releases that are not project-owned.
    std::vector<std::string> categories() const;

    // Throws LibraryDecodingError for a malformed record and SoftwareLibraryCatalogFailure for a
    // release whose metadata fails its checks; there is no partial catalog.
    static SoftwareLibraryCatalog decode(const LibraryJSON& value, const std::string& path = {});
    static SoftwareLibraryCatalog decode(std::string_view jsonText);
    void encode(JsonTextWriter& writer) const;
    std::string encode() const;

    friend bool operator==(const SoftwareLibraryCatalog&, const SoftwareLibraryCatalog&) = default;
};

} // namespace library
