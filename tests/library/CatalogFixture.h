#pragma once

#include "library/SoftwareLibraryCatalog.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>

// The small test catalog (data/catalog.json): an archive title with disk, cassette and cartridge
// releases, a title with hard-disk and SD card releases, a project-owned title, a title with an
// accented name, and a personal title.
namespace fixture {

inline std::string catalogText() {
    std::ifstream file(std::string(LIBRARY_TEST_DATA) + "/catalog.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline nlohmann::json catalogJSON() {
    return nlohmann::json::parse(catalogText());
}

inline library::SoftwareLibraryCatalog catalog() {
    return library::SoftwareLibraryCatalog::decode(catalogText());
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
    return library::SoftwareLibraryRelease::decode(library::LibraryJSON::parse(release.dump()), "release");
}

inline library::SoftwareLibraryRelease release(const std::string& id) {
    return decodeRelease(releaseJSON(id));
}

// A release with other metadata, built in code (the metadata checks of decoding do not run).
inline library::SoftwareLibraryRelease withMetadata(library::SoftwareLibraryRelease release,
                                                    const nlohmann::json& metadata) {
    release.metadata = library::LibraryJSON::parse(metadata.dump());
    return release;
}

} // namespace fixture
