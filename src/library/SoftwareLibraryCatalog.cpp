/*
 * Reads the catalog from JSON, answers questions across its titles, cuts it down to the disks a
 * drive can take and writes it back. The text and companion overloads of decode both turn their
 * input into LibraryJSON and end in the first one, which hands each title to
 * SoftwareLibraryTitle::decode together with the download host. An exception there leaves decode
 * before anything is returned. The queries and companionDisks leave the catalog itself untouched
 * and return copies.
 */
#include "library/SoftwareLibraryCatalog.h"

#include "library/JsonTextWriter.h"
#include "library/RecordReader.h"

#include <algorithm>
#include <cmath>

namespace library {

std::vector<SoftwareLibraryRelease> SoftwareLibraryCatalog::releases() const {
    std::vector<SoftwareLibraryRelease> all;
    // Counting first lets the vector allocate once, so releases already copied are not moved again
    // as it grows.
    all.reserve(releaseCount());
    for (const auto& title : titles)
        all.insert(all.end(), title.releases().begin(), title.releases().end());
    return all;
}

std::size_t SoftwareLibraryCatalog::releaseCount() const {
    std::size_t count = 0;
    for (const auto& title : titles)
        count += title.releases().size();
    return count;
}

std::vector<std::string> SoftwareLibraryCatalog::categories() const {
    std::vector<std::string> names;
    for (const auto& title : titles)
        for (const auto& release : title.releases())
            if (!release.ownedGame())
                names.push_back(release.category);
    // std::unique removes only neighbouring duplicates, so the names must be sorted first: Games,
    // Art, Games becomes Art, Games, Games and then Art, Games.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

SoftwareLibraryCatalog SoftwareLibraryCatalog::decode(const LibraryJSON& value, const std::string& path,
                                                      const std::string& downloadHost) {
    RecordReader r(value, path);
    SoftwareLibraryCatalog catalog;
    const auto& titles = r.array("titles");
    catalog.titles.reserve(titles.size());
    // The index becomes part of the path, so the third title is decoded under a path ending in
    // "[2]" and an error can point to its place in the array.
    for (std::size_t i = 0; i < titles.size(); ++i)
        catalog.titles.push_back(SoftwareLibraryTitle::decode(
            titles[i], r.pathOf("titles") + "[" + std::to_string(i) + "]", downloadHost));
    // The path of each entry ends in its own key. Should a key come twice, emplace keeps the first
    // value.
    for (const auto& [key, member] : r.object("metadata").object())
        catalog.metadata.emplace(key, RecordReader::textValue(member, r.pathOf("metadata") + "." + key));
    return catalog;
}

SoftwareLibraryCatalog SoftwareLibraryCatalog::decode(std::string_view jsonText,
                                                      const std::string& downloadHost) {
    return decode(LibraryJSON::parse(jsonText), {}, downloadHost);
}

SoftwareLibraryCatalog SoftwareLibraryCatalog::decode(const CompanionJSON::Value& value,
                                                      const std::string& downloadHost) {
    return decode(LibraryJSON::from(value), {}, downloadHost);
}

namespace {

const std::string personalPrefix = "personal:";

// Metadata "personal" true under a title id of the personal library.
bool personalRelease(const SoftwareLibraryRelease& release) {
    return release.metadata["personal"].boolean() == true && release.titleID.starts_with(personalPrefix);
}

// A single-disk owned title: "owned_game" is an object whose "schema_version" is the whole number 1.
bool singleDiskSchema(const LibraryJSON& ownedGame) {
    const std::optional<double> schema = ownedGame["schema_version"].number();
    return schema && std::isfinite(*schema) && *schema == 1.0;
}

// Decides on one release, cheapest test first. The personal test comes before the owned one, so a
// personal release is dropped when personal titles are excluded, even if its "owned_game" would
// let it stay.
bool keeps(const std::string& titleID, const SoftwareLibraryRelease& release, bool includingOwnedTitles,
           bool includingPersonalTitles, bool includingOwnedDiskSets) {
    if (release.mediaType != "disk")
        return false;
    // Either sign is enough: the prefix on the title's id drops all its releases, while
    // personalRelease needs both the metadata flag and the prefix on the release's own titleID.
    if (!includingPersonalTitles && (titleID.starts_with(personalPrefix) || personalRelease(release)))
        return false;
    const LibraryJSON& ownedGame = release.metadata["owned_game"];
    if (ownedGame.isNull())
        return true;
    // Disk sets depend on owned titles: with includingOwnedTitles off, includingOwnedDiskSets has
    // no effect. With owned titles on and sets off, schema_version 1 stays and 2 goes.
    return includingOwnedTitles && (includingOwnedDiskSets || singleDiskSchema(ownedGame));
}

} // namespace

SoftwareLibraryCatalog SoftwareLibraryCatalog::companionDisks(bool includingOwnedTitles,
                                                              bool includingPersonalTitles,
                                                              bool includingOwnedDiskSets) const {
    SoftwareLibraryCatalog reduced;
    reduced.metadata = metadata;
    for (const auto& title : titles) {
        // A fresh list for each title, because it is moved into the rebuilt title below.
        std::vector<SoftwareLibraryRelease> kept;
        for (const auto& release : title.releases())
            if (keeps(title.id(), release, includingOwnedTitles, includingPersonalTitles,
                      includingOwnedDiskSets))
                kept.push_back(release);
        if (!kept.empty())
            reduced.titles.emplace_back(title.id(), title.name(), title.identityStatus(), std::move(kept));
    }
    return reduced;
}

void SoftwareLibraryCatalog::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.key("titles");
    w.beginArray();
    for (const auto& title : titles)
        title.encode(w);
    w.endArray();
    w.key("metadata");
    w.beginObject();
    // The std::map yields its keys in sorted order, so the order in which entries were added does
    // not affect the output.
    for (const auto& [key, value] : metadata)
        w.member(key, value);
    w.endObject();
    w.endObject();
}

std::string SoftwareLibraryCatalog::encode() const {
    JsonTextWriter writer;
    encode(writer);
    return writer.result();
}

} // namespace library
