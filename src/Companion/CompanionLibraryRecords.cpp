/*
 * Converts the software library's records to and from JSON, and its dates to and from QDateTime.
 * Each toJSON() writes the keys that the matching fromJSON() requires, so the two must change
 * together. Reading goes through ObjectReader, and a record is returned only when all its fields
 * have been accepted; the first bad one throws. A snapshot nests the installation records and
 * carries its catalog along as a whole Value.
 */
#include "Companion/CompanionLibraryRecords.h"

#include "Companion/CompanionRecordsJSON.h"

#include <array>
#include <cmath>

using namespace CompanionJSON;

namespace {

// The position of a name is the numeric value of its Stage, in both directions. Reordering this
// list or the enumerators alone would silently change the meaning of stages.
constexpr std::array<const char*, 5> stageNames = {"downloading", "verifying", "extracting", "preparing",
                                                   "complete"};

// Checks each item up front, so that the callers' conversions to std::string cannot fail with the
// JSON library's own exception. An empty array is accepted.
json stringArray(const ObjectReader& reader, const char* key) {
    const json& array = reader.value(key);
    if (!array.is_array())
        reader.fail(key, "expected an array");
    for (const json& item : array) {
        if (!item.is_string())
            reader.fail(key, "expected texts");
    }
    return array;
}

} // namespace

// The library turns a braced list into an object when each element is a pair that starts with a
// string, as here.
json CompanionJSON::toJSON(const CompanionCatalogRevision& record) {
    return {{"token", uuidJSON(record.token)}, {"softwareRevision", record.softwareRevision}};
}

template <> CompanionCatalogRevision CompanionJSON::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionCatalogRevision");
    // Braced initialisers are evaluated left to right, so the values must stand in the order of
    // the record's members, and a record lacking both fields reports the token first.
    return {reader.uuid("token"), reader.integer("softwareRevision")};
}

std::optional<double> SoftwareLibraryInstallProgress::fraction() const {
    // Without a positive total there is no share to show, which nullopt keeps apart from a real
    // 0.0.
    if (totalBytes <= 0)
        return std::nullopt;
    double share = static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
    if (std::isnan(share) || share < 0)
        return 0.0;
    // More bytes than announced still count as complete: 50 of 200 gives 0.25, 300 of 200 gives
    // 1.0, and a negative count has already become 0.0.
    return std::min(share, 1.0);
}

json CompanionJSON::toJSON(const SoftwareLibraryInstallProgress& record) {
    return {{"stage", stageNames[static_cast<std::size_t>(record.stage)]},
            {"receivedBytes", record.receivedBytes},
            {"totalBytes", record.totalBytes}};
}

template <> SoftwareLibraryInstallProgress CompanionJSON::fromJSON(const json& value) {
    ObjectReader reader(value, "SoftwareLibraryInstallProgress");
    SoftwareLibraryInstallProgress progress;
    std::string stage = reader.string("stage");
    auto found = std::find(stageNames.begin(), stageNames.end(), stage);
    if (found == stageNames.end())
        reader.fail("stage", "unknown stage");
    // The offset of the name found is the stage's number, the reverse of the index used in
    // toJSON().
    progress.stage = static_cast<SoftwareLibraryInstallProgress::Stage>(found - stageNames.begin());
    progress.receivedBytes = reader.integer("receivedBytes");
    progress.totalBytes = reader.integer("totalBytes");
    return progress;
}

json CompanionJSON::toJSON(const SoftwareLibraryInstallationReceipt& record) {
    return {{"releaseID", record.releaseID},
            {"packageSHA256", record.packageSHA256},
            {"installedAt", record.installedAt},
            {"workingDirectory", urlJSON(record.workingDirectory)},
            {"relativeFiles", record.relativeFiles}};
}

template <> SoftwareLibraryInstallationReceipt CompanionJSON::fromJSON(const json& value) {
    ObjectReader reader(value, "SoftwareLibraryInstallationReceipt");
    return {reader.string("releaseID"), reader.string("packageSHA256"), reader.date("installedAt"),
            reader.url("workingDirectory"),
            stringArray(reader, "relativeFiles").get<std::vector<std::string>>()};
}

json CompanionJSON::toJSON(const CompanionLibraryDisk& record) {
    return {{"path", record.path}, {"mediaType", record.mediaType}};
}

template <> CompanionLibraryDisk CompanionJSON::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionLibraryDisk");
    return {reader.string("path"), reader.string("mediaType")};
}

json CompanionJSON::toJSON(const CompanionLibraryInstallation& record) {
    return {{"releaseID", record.releaseID},
            {"packageSHA256", record.packageSHA256},
            {"installedAt", record.installedAt},
            {"workingDirectory", urlJSON(record.workingDirectory)}};
}

template <> CompanionLibraryInstallation CompanionJSON::fromJSON(const json& value) {
    // This shorter name is what error texts carry, as in "Installation.releaseID: missing".
    ObjectReader reader(value, "Installation");
    return {reader.string("releaseID"), reader.string("packageSHA256"), reader.date("installedAt"),
            reader.url("workingDirectory")};
}

json CompanionJSON::toJSON(const CompanionLibrarySnapshot& record) {
    // Starting from an explicit object, and below from an explicit array, makes empty collections
    // come out as {} and []. A default json value is null, which fromJSON() would refuse as
    // missing.
    json preferred = json::object();
    for (const auto& [title, release] : record.preferredReleaseIDs)
        preferred[title] = release;
    json installed = json::array();
    for (const auto& installation : record.installations)
        installed.push_back(toJSON(installation));
    return {{"catalog", valueOf(record.catalog)},
            {"favorites", record.favorites},
            {"preferredReleaseIDs", preferred},
            {"installations", installed}};
}

template <> CompanionLibrarySnapshot CompanionJSON::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionLibrarySnapshot");
    CompanionLibrarySnapshot snapshot;
    const json& catalogValue = reader.value("catalog");
    // Only the outer shape of the catalog is checked here: titles must be an array and metadata an
    // object. Their contents are carried on unread.
    ObjectReader catalog(catalogValue, "SoftwareLibraryCatalog");
    if (!catalog.value("titles").is_array())
        catalog.fail("titles", "expected an array");
    if (!catalog.value("metadata").is_object())
        catalog.fail("metadata", "expected an object");
    // Copies the catalog out of the parsed document, so the snapshot stays valid after that
    // document is gone.
    snapshot.catalog = valueFrom(catalogValue);
    for (const json& favorite : stringArray(reader, "favorites"))
        snapshot.favorites.insert(favorite.get<std::string>());
    const json& preferred = reader.value("preferredReleaseIDs");
    if (!preferred.is_object())
        reader.fail("preferredReleaseIDs", "expected an object");
    for (const auto& [title, release] : preferred.items()) {
        if (!release.is_string())
            reader.fail("preferredReleaseIDs", "expected texts");
        snapshot.preferredReleaseIDs[title] = release.get<std::string>();
    }
    const json& installed = reader.value("installations");
    if (!installed.is_array())
        reader.fail("installations", "expected an array");
    for (const json& installation : installed) {
        // One malformed installation throws out of the whole function, so no partly filled
        // snapshot reaches the caller.
        snapshot.installations.push_back(fromJSON<CompanionLibraryInstallation>(installation));
    }
    return snapshot;
}

QDateTime companionDateTime(double secondsSinceReferenceDate) {
    // Rounds to the nearest millisecond before the large epoch offset is added, so that sum is
    // exact integer arithmetic. 1.5 seconds become 1500 ms, and with the offset 978307201500 ms
    // since the Unix epoch.
    auto milliseconds = static_cast<qint64>(std::llround(secondsSinceReferenceDate * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceDateUnixSeconds * 1000 + milliseconds, Qt::UTC);
}

double companionSeconds(const QDateTime& dateTime) {
    // Subtracts as integers first and divides last: 978307201500 ms leave 1500, which gives 1.5.
    // Fractions finer than a millisecond do not survive a round trip.
    return static_cast<double>(dateTime.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000) / 1000.0;
}
