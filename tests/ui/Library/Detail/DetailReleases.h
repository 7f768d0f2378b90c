#pragma once

// Releases of the test catalog changed for the detail's tests: a project-owned title of three disks, a
// release with setup values of the test's choosing, a title named as the test wants.

#include "CatalogFixtureJSON.h"

namespace detail_fixture {

// The project-owned release with the disks A.DSK, B.DSK, C.DSK (all its member lists agree).
inline nlohmann::json threeDiskJSON() {
    nlohmann::json release = fixture::releaseJSON("rel-star-1");
    nlohmann::json& owned = release["metadata"]["owned_game"];
    nlohmann::json disks = nlohmann::json::array();
    nlohmann::json members = nlohmann::json::array();
    nlohmann::json setupMembers = nlohmann::json::array();
    nlohmann::json digests = nlohmann::json::array();
    const char* names[] = {"A.DSK", "B.DSK", "C.DSK"};
    for (int index = 0; index < 3; ++index) {
        const std::string digest(64, "123"[index]);
        disks.push_back({{"path", names[index]}, {"sha256", digest}, {"byte_size", 161280}});
        members.push_back({{"path", names[index]}, {"target", "disk" + std::to_string(index)}});
        setupMembers.push_back({{"path", names[index]}, {"target", "disk" + std::to_string(index)}});
        digests.push_back(digest);
    }
    owned["disks"] = disks;
    owned["setup"]["selected_members"] = members;
    owned["setup"]["validation"]["disk_sha256s"] = digests;
    release["setup"]["selectedMembers"] = setupMembers;
    return release;
}

inline library::SoftwareLibraryRelease threeDiskRelease() {
    return fixture::decodeRelease(threeDiskJSON());
}

// The catalog with one title renamed, as the companion's snapshot carries it.
inline std::string catalogWithTitleName(const std::string& titleID, const std::string& name) {
    nlohmann::json catalog = fixture::catalogJSON();
    for (auto& title : catalog["titles"]) {
        if (title["id"] == titleID) {
            title["name"] = name;
        }
    }
    return catalog.dump();
}

} // namespace detail_fixture
