#pragma once

#include <optional>
#include <vector>

#include "Companion/CompanionLibraryRecords.h"
#include "common/Uuid.h"
#include "library/SoftwareLibraryRelease.h"

namespace library {

// A pending choice of the starting disk of an installed release, shown as a sheet until the user
// picks one of the candidates or cancels.
struct LibraryMediaChoice {
    common::Uuid id;
    SoftwareLibraryRelease release;
    SoftwareLibraryInstallationReceipt receipt;
    std::vector<CompanionLibraryDisk> candidates;
    std::optional<common::Uuid> companionToken; // the catalog revision the preparation was pinned to
};

} // namespace library
