#pragma once

#include "Companion/CompanionJSON.h"

#include <set>
#include <string>

// Reduces a library catalog (in its JSON form, as a snapshot carries it) to the disk releases that the
// drives TS0 to TS3 can take, optionally leaving out project-owned titles, personal titles and owned
// multi-disk sets. Titles left without releases are dropped; kept titles keep their other keys, catalog
// order and the catalog's metadata. The library, which owns the typed catalog, puts the kept releases of
// each title back in edition order.
namespace CompanionDiskList {

CompanionJSON::Value companionDisks(const CompanionJSON::Value& catalog, bool includingOwnedTitles,
                                    bool includingPersonalTitles, bool includingOwnedDiskSets);
// With all three switches on: the form this program uses.
CompanionJSON::Value companionDisksOnly(const CompanionJSON::Value& catalog);

// The ids of the titles and of the releases that companionDisksOnly keeps.
struct KeptIdentifiers {
    std::set<std::string> titles;
    std::set<std::string> releases;
};
KeptIdentifiers companionDiskIdentifiers(const CompanionJSON::Value& catalog);

} // namespace CompanionDiskList
