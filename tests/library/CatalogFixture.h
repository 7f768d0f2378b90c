#pragma once

#include "library/LibraryJSON.h"
#include "library/SoftwareLibraryCatalog.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// The small test catalog (data/catalog.json): an archive title with disk, cassette and cartridge
// releases, a title with hard-disk and SD card releases, a project-owned title, a title with an
// accented name, and a personal title. Read through the library's own JSON value, so that tests which
// only decode it stay clear of the JSON library (CatalogFixtureJSON.h has the editable form).
namespace fixture {

inline std::string catalogText() {
    std::ifstream file(std::string(LIBRARY_TEST_DATA) + "/catalog.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline library::SoftwareLibraryCatalog catalog() {
    return library::SoftwareLibraryCatalog::decode(catalogText());
}

// The release with this id, as the catalog's JSON value.
inline library::LibraryJSON releaseValue(const std::string& id) {
    const library::LibraryJSON catalog = library::LibraryJSON::parse(catalogText());
    for (const library::LibraryJSON& title : catalog["titles"].array())
        for (const library::LibraryJSON& release : title["releases"].array())
            if (release["id"].string() == id)
                return release;
    throw std::runtime_error("no release " + id);
}

inline library::SoftwareLibraryRelease decodeRelease(const library::LibraryJSON& release) {
    return library::SoftwareLibraryRelease::decode(release, "release");
}

inline library::SoftwareLibraryRelease release(const std::string& id) {
    return decodeRelease(releaseValue(id));
}

// A copy of an object with one member set (added or replaced).
inline library::LibraryJSON withMember(const library::LibraryJSON& object, const std::string& key,
                                       library::LibraryJSON value) {
    library::LibraryJSON::Object members = object.object();
    members.insert_or_assign(key, std::move(value));
    return library::LibraryJSON::makeObject(std::move(members));
}

// A copy of an object without one member.
inline library::LibraryJSON withoutMember(const library::LibraryJSON& object, const std::string& key) {
    library::LibraryJSON::Object members = object.object();
    members.erase(key);
    return library::LibraryJSON::makeObject(std::move(members));
}

} // namespace fixture
