/*
 * Filters a JSON catalog down to its disk releases and can list the ids that survive. Every entry
 * point converts the catalog to plain JSON and runs one pass over titles and releases, in which a
 * single test judges each release and a title stays only if one of its releases does. Missing keys
 * and wrong types count as absent rather than as errors, so a malformed catalog simply yields
 * fewer entries.
 */
#include "Companion/CompanionDiskList.h"

#include "Companion/CompanionJSONCoding.h"

#include <cmath>

namespace CompanionDiskList {

using CompanionJSON::json;

namespace {

const std::string personalPrefix = "personal:";

// Gives a pointer into object, valid only while that object lives, or null for a missing key or a
// non-object, so callers need no type check first.
const json* member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string textMember(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Both signs are needed: metadata.personal must be the boolean true and the release's own titleID
// must start with the prefix.
bool isPersonal(const json& release) {
    const json* flag =
        member(release, "metadata") ? member(*member(release, "metadata"), "personal") : nullptr;
    return flag && flag->is_boolean() && flag->get<bool>() &&
           textMember(release, "titleID").starts_with(personalPrefix);
}

// A single-disk owned title: "owned_game" is an object whose "schema_version" is the whole number 1.
bool isSingleDiskSchema(const json& ownedGame) {
    const json* schema = member(ownedGame, "schema_version");
    if (!schema || !schema->is_number())
        return false;
    // Read as a double so that 1 and 1.0 both pass, while 1.5 does not.
    double value = schema->get<double>();
    return std::isfinite(value) && value == 1.0;
}

// Whether a release of the title with this id is kept.
bool keepsRelease(const std::string& titleID, const json& release, bool includingOwnedTitles,
                  bool includingPersonalTitles, bool includingOwnedDiskSets) {
    if (textMember(release, "mediaType") != "disk")
        return false;
    // Either sign is enough here: the title's id carrying the prefix, or the release marked
    // personal by its own data.
    if (!includingPersonalTitles && (titleID.starts_with(personalPrefix) || isPersonal(release)))
        return false;
    const json* metadata = member(release, "metadata");
    const json* ownedGame = metadata ? member(*metadata, "owned_game") : nullptr;
    // A release with no owned_game, or a null one, isn't an owned title, so the two ownership
    // switches don't touch it.
    if (!ownedGame || ownedGame->is_null())
        return true;
    // With owned titles off, the disk set switch has no effect; with them on but sets off, only
    // schema_version 1 passes.
    return includingOwnedTitles && (includingOwnedDiskSets || isSingleDiskSchema(*ownedGame));
}

json reduced(const json& catalog, bool includingOwnedTitles, bool includingPersonalTitles,
             bool includingOwnedDiskSets) {
    json result = json::object();
    json titles = json::array();
    if (const json* source = member(catalog, "titles"); source && source->is_array()) {
        for (const json& title : *source) {
            const json* releases = member(title, "releases");
            if (!releases || !releases->is_array())
                continue;
            std::string titleID = textMember(title, "id");
            json kept = json::array();
            for (const json& release : *releases) {
                if (keepsRelease(titleID, release, includingOwnedTitles, includingPersonalTitles,
                                 includingOwnedDiskSets)) {
                    kept.push_back(release);
                }
            }
            if (kept.empty())
                continue;
            json reduced = title;
            reduced["releases"] = std::move(kept);
            titles.push_back(std::move(reduced));
        }
    }
    // The result holds exactly two top-level keys: an absent metadata becomes an empty object, and
    // other keys of the catalog are left out.
    result["titles"] = std::move(titles);
    const json* metadata = member(catalog, "metadata");
    result["metadata"] = metadata ? *metadata : json::object();
    return result;
}

void insertID(const json& record, std::set<std::string>& ids) {
    if (const json* id = member(record, "id"); id && id->is_string()) {
        ids.insert(id->get<std::string>());
    }
}

} // namespace

CompanionJSON::Value companionDisks(const CompanionJSON::Value& catalog, bool includingOwnedTitles,
                                    bool includingPersonalTitles, bool includingOwnedDiskSets) {
    return CompanionJSON::valueFrom(reduced(CompanionJSON::valueOf(catalog), includingOwnedTitles,
                                            includingPersonalTitles, includingOwnedDiskSets));
}

// With every switch on, the release test comes down to mediaType being "disk".
CompanionJSON::Value companionDisksOnly(const CompanionJSON::Value& catalog) {
    return companionDisks(catalog, true, true, true);
}

KeptIdentifiers companionDiskIdentifiers(const CompanionJSON::Value& catalog) {
    KeptIdentifiers kept;
    const json usable = reduced(CompanionJSON::valueOf(catalog), true, true, true);
    if (const json* titles = member(usable, "titles"); titles && titles->is_array()) {
        for (const json& title : *titles) {
            insertID(title, kept.titles);
            if (const json* releases = member(title, "releases"); releases && releases->is_array()) {
                for (const json& release : *releases) {
                    insertID(release, kept.releases);
                }
            }
        }
    }
    return kept;
}

} // namespace CompanionDiskList
