#pragma once

// The test catalog as editable JSON of the JSON library, for tests that change members of it.

#include "CatalogFixture.h"

#include <nlohmann/json.hpp>

namespace fixture {

inline nlohmann::json catalogJSON() {
    return nlohmann::json::parse(catalogText());
}

// The release with this id, as JSON, for tests that change one member.
inline nlohmann::json releaseJSON(const std::string& id) {
    const auto catalog = catalogJSON();
    for (const auto& title : catalog["titles"])
        for (const auto& release : title["releases"])
            if (release["id"] == id)
                return release;
    throw std::runtime_error("no release " + id);
}

inline library::SoftwareLibraryRelease decodeRelease(const nlohmann::json& release) {
    return decodeRelease(library::LibraryJSON::parse(release.dump()));
}

// A release with other metadata, built in code (the metadata checks of decoding do not run).
inline library::SoftwareLibraryRelease withMetadata(library::SoftwareLibraryRelease release,
                                                    const nlohmann::json& metadata) {
    release.metadata = library::LibraryJSON::parse(metadata.dump());
    return release;
}

} // namespace fixture
