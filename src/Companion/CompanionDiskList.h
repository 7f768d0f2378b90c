#pragma once

#include "Companion/CompanionJSON.h"

#include <string>

// Reduces a library catalog (in its JSON form, as a snapshot carries it) to the disk releases that the
// drives TS0 to TS3 can take, optionally leaving out project-owned titles, personal titles and owned
// multi-disk sets. Titles left without releases are dropped; kept titles keep their other keys, catalog
// order and the catalog's metadata. The library, which owns the typed catalog, puts the kept releases of
// each title back in edition order.
namespace CompanionDiskList {

// Whether a release of the title with this id is kept.
bool keepsRelease(const std::string& titleID, const CompanionJSON::json& release, bool includingOwnedTitles,
                  bool includingPersonalTitles, bool includingOwnedDiskSets);

CompanionJSON::json companionDisks(const CompanionJSON::json& catalog, bool includingOwnedTitles,
                                   bool includingPersonalTitles, bool includingOwnedDiskSets);
// With all three switches on: the form this program uses.
CompanionJSON::json companionDisksOnly(const CompanionJSON::json& catalog);

} // namespace CompanionDiskList
