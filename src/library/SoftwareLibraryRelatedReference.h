#pragma once

#include "library/LibraryJSON.h"

#include <cstdint>
#include <optional>
#include <string>

namespace library {

// One related Archive document of a release (a guide, a map...). Only validated: nothing keeps
// or shows the parsed references.
struct SoftwareLibraryRelatedReference {
    std::string id;
    std::string title;
    std::string documentID;
    std::string sha256;
    std::string role;
    std::optional<std::int64_t> page;
    bool spoiler = false;
    std::int64_t order = 999;

    // Throws SoftwareLibraryCatalogFailure::invalid("invalid related Archive document metadata").
    static SoftwareLibraryRelatedReference parse(const LibraryJSON& value);
};

} // namespace library
