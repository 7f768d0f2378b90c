/*
 * Builds a title from its parts or from JSON and writes it back, settling the order of its
 * releases on the way in. `decode` hands the decoded releases to the constructor, which passes
 * them through `orderedOwnedEditions` and stores the result as a constant list. `encode` writes
 * that stored order, which can differ from the order in the JSON that was read.
 */
#include "library/SoftwareLibraryTitle.h"

#include "library/JsonTextWriter.h"
#include "library/LibraryDates.h"
#include "library/RecordReader.h"

#include <algorithm>
#include <numeric>

namespace library {

SoftwareLibraryTitle::SoftwareLibraryTitle(std::string id, std::string name, std::string identityStatus,
                                           std::vector<SoftwareLibraryRelease> releases)
    : id_(std::move(id)), name_(std::move(name)), identityStatus_(std::move(identityStatus)),
      releases_(std::make_shared<const std::vector<SoftwareLibraryRelease>>(
          orderedOwnedEditions(std::move(releases)))) {}

std::vector<SoftwareLibraryRelease>
SoftwareLibraryTitle::orderedOwnedEditions(std::vector<SoftwareLibraryRelease> releases) {
    if (releases.size() < 2)
        return releases;
    // One release that is not project-owned leaves the whole list in its given order; the releases
    // are not sorted in part.
    for (const auto& release : releases)
        if (!release.ownedGame())
            return releases;

    // Small keys are sorted in place of the releases, so each date is worked out once and each
    // release is moved once. `position` leads back to the release.
    struct Key {
        std::optional<std::int64_t> editionDate;
        std::optional<std::int64_t> publicationDate;
        std::size_t position;
    };
    std::vector<Key> keys;
    keys.reserve(releases.size());
    for (std::size_t i = 0; i < releases.size(); ++i) {
        Key key{std::nullopt, std::nullopt, i};
        const LibraryJSON& publication = releases[i].metadata["owned_publication"];
        // A release without a verified publication keeps both dates empty and so goes behind every
        // dated one.
        if (publication.isObject() && publication["state"].string() == "verified") {
            if (const std::string* verifiedAt = publication["verified_at"].stringPointer())
                key.publicationDate = absoluteDate(*verifiedAt);
            std::optional<std::int64_t> versionDate;
            if (auto version = releases[i].ownedGameVersion())
                versionDate = calendarDate(*version);
            // The date in the version counts first; without one, the publication date stands in as
            // the edition date.
            key.editionDate = versionDate ? versionDate : key.publicationDate;
        }
        keys.push_back(key);
    }
    // Later dates first; a present date before an absent one; then the given position.
    auto laterFirst = [](const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) -> int {
        if (a == b)
            return 0;
        if (a && !b)
            return -1;
        if (!a && b)
            return 1;
        return *a > *b ? -1 : 1;
    };
    // Edition dates 20, none and 30 give the positions 2, 0, 1. With equal edition dates and
    // publication dates 5 and 8, the second release goes first. Positions are unique, so no two
    // keys compare equal and the result is fixed although `std::sort` is not stable.
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (int order = laterFirst(a.editionDate, b.editionDate))
            return order < 0;
        if (int order = laterFirst(a.publicationDate, b.publicationDate))
            return order < 0;
        return a.position < b.position;
    });
    std::vector<SoftwareLibraryRelease> ordered;
    ordered.reserve(releases.size());
    // Each position occurs once among the keys, so no release is moved from twice.
    for (const auto& key : keys)
        ordered.push_back(std::move(releases[key.position]));
    return ordered;
}

SoftwareLibraryTitle SoftwareLibraryTitle::decode(const LibraryJSON& value, const std::string& path,
                                                  const std::string& downloadHost) {
    RecordReader r(value, path);
    std::string id = r.text("id");
    std::string name = r.text("name");
    std::string identityStatus = r.text("identityStatus");
    const auto& items = r.array("releases");
    std::vector<SoftwareLibraryRelease> releases;
    releases.reserve(items.size());
    // Each release is decoded with its index in the path, so a problem can be traced to one array
    // element.
    for (std::size_t i = 0; i < items.size(); ++i)
        releases.push_back(SoftwareLibraryRelease::decode(
            items[i], r.pathOf("releases") + "[" + std::to_string(i) + "]", downloadHost));
    return SoftwareLibraryTitle(std::move(id), std::move(name), std::move(identityStatus),
                                std::move(releases));
}

void SoftwareLibraryTitle::encode(JsonTextWriter& w) const {
    w.beginObject();
    w.member("id", id_);
    w.member("name", name_);
    w.member("identityStatus", identityStatus_);
    w.key("releases");
    w.beginArray();
    for (const auto& release : *releases_)
        release.encode(w);
    w.endArray();
    w.endObject();
}

} // namespace library
