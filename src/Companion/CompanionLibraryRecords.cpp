#include "Companion/CompanionLibraryRecords.h"

#include <array>
#include <cmath>

using namespace CompanionJSON;

namespace {

constexpr std::array<const char*, 5> stageNames = {"downloading", "verifying", "extracting", "preparing",
                                                   "complete"};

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

json CompanionCatalogRevision::toJSON() const {
    return {{"token", uuidJSON(token)}, {"softwareRevision", softwareRevision}};
}

CompanionCatalogRevision CompanionCatalogRevision::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionCatalogRevision");
    return {reader.uuid("token"), reader.integer("softwareRevision")};
}

std::optional<double> SoftwareLibraryInstallProgress::fraction() const {
    if (totalBytes <= 0)
        return std::nullopt;
    double share = static_cast<double>(receivedBytes) / static_cast<double>(totalBytes);
    if (std::isnan(share) || share < 0)
        return 0.0;
    return std::min(share, 1.0);
}

json SoftwareLibraryInstallProgress::toJSON() const {
    return {{"stage", stageNames[static_cast<std::size_t>(stage)]},
            {"receivedBytes", receivedBytes},
            {"totalBytes", totalBytes}};
}

SoftwareLibraryInstallProgress SoftwareLibraryInstallProgress::fromJSON(const json& value) {
    ObjectReader reader(value, "SoftwareLibraryInstallProgress");
    SoftwareLibraryInstallProgress progress;
    std::string stage = reader.string("stage");
    auto found = std::find(stageNames.begin(), stageNames.end(), stage);
    if (found == stageNames.end())
        reader.fail("stage", "unknown stage");
    progress.stage = static_cast<Stage>(found - stageNames.begin());
    progress.receivedBytes = reader.integer("receivedBytes");
    progress.totalBytes = reader.integer("totalBytes");
    return progress;
}

json SoftwareLibraryInstallationReceipt::toJSON() const {
    return {{"releaseID", releaseID},
            {"packageSHA256", packageSHA256},
            {"installedAt", installedAt},
            {"workingDirectory", urlJSON(workingDirectory)},
            {"relativeFiles", relativeFiles}};
}

SoftwareLibraryInstallationReceipt SoftwareLibraryInstallationReceipt::fromJSON(const json& value) {
    ObjectReader reader(value, "SoftwareLibraryInstallationReceipt");
    return {reader.string("releaseID"), reader.string("packageSHA256"), reader.date("installedAt"),
            reader.url("workingDirectory"),
            stringArray(reader, "relativeFiles").get<std::vector<std::string>>()};
}

json CompanionLibraryDisk::toJSON() const {
    return {{"path", path}, {"mediaType", mediaType}};
}

CompanionLibraryDisk CompanionLibraryDisk::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionLibraryDisk");
    return {reader.string("path"), reader.string("mediaType")};
}

json CompanionLibraryInstallation::toJSON() const {
    return {{"releaseID", releaseID},
            {"packageSHA256", packageSHA256},
            {"installedAt", installedAt},
            {"workingDirectory", urlJSON(workingDirectory)}};
}

CompanionLibraryInstallation CompanionLibraryInstallation::fromJSON(const json& value) {
    ObjectReader reader(value, "Installation");
    return {reader.string("releaseID"), reader.string("packageSHA256"), reader.date("installedAt"),
            reader.url("workingDirectory")};
}

json CompanionLibrarySnapshot::toJSON() const {
    json preferred = json::object();
    for (const auto& [title, release] : preferredReleaseIDs)
        preferred[title] = release;
    json installed = json::array();
    for (const auto& installation : installations)
        installed.push_back(installation.toJSON());
    return {{"catalog", catalog},
            {"favorites", favorites},
            {"preferredReleaseIDs", preferred},
            {"installations", installed}};
}

CompanionLibrarySnapshot CompanionLibrarySnapshot::fromJSON(const json& value) {
    ObjectReader reader(value, "CompanionLibrarySnapshot");
    CompanionLibrarySnapshot snapshot;
    snapshot.catalog = reader.value("catalog");
    ObjectReader catalog(snapshot.catalog, "SoftwareLibraryCatalog");
    if (!catalog.value("titles").is_array())
        catalog.fail("titles", "expected an array");
    if (!catalog.value("metadata").is_object())
        catalog.fail("metadata", "expected an object");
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
        snapshot.installations.push_back(CompanionLibraryInstallation::fromJSON(installation));
    }
    return snapshot;
}

QDateTime companionDateTime(double secondsSinceReferenceDate) {
    auto milliseconds = static_cast<qint64>(std::llround(secondsSinceReferenceDate * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(referenceDateUnixSeconds * 1000 + milliseconds, Qt::UTC);
}

double companionSeconds(const QDateTime& dateTime) {
    return static_cast<double>(dateTime.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000) / 1000.0;
}
