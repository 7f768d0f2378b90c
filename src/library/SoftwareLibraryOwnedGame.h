#pragma once

#include "library/LibraryJSON.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace library {

// The validated description of a project-owned title, carried in a release's metadata under
// "owned_game". `parse` is strict and all-or-nothing: the first failing check throws
// SoftwareLibraryCatalogFailure::invalid with a "project-owned title: " message.
struct SoftwareLibraryOwnedGame {
    struct Disk {
        std::string path;
        std::string sha256;
        std::int64_t byteSize = 0;
        friend bool operator==(const Disk&, const Disk&) = default;
    };

    // A file on the catalog's download host.
    struct HostedFile {
        QUrl url;
        std::string sha256;
        std::int64_t byteSize = 0;
        friend bool operator==(const HostedFile&, const HostedFile&) = default;
    };

    // The reviewed source package of a title.
    struct Source {
        HostedFile package;
        std::string projectDirectory;
        std::string configurationFile;
        std::string entrySource;
        std::vector<std::string> licenseFiles;
        std::vector<HostedFile> companionPackages;
        std::optional<std::string> buildConfiguration;
        friend bool operator==(const Source&, const Source&) = default;
    };

    std::string gameID;
    std::string releaseID;
    std::string author;
    std::string license;
    QUrl projectURL;
    QUrl onlineManualURL;
    std::optional<HostedFile> manualPDF;
    std::optional<QUrl> sourceRepositoryURL;
    std::optional<Source> source;
    bool gettingStarted = false;
    std::optional<std::int64_t> gettingStartedRank;
    bool categoryFeatured = false;
    std::vector<std::string> browseCategories;
    std::string primaryBrowseCategory;
    bool firstPlayColdDOS = false;
    std::vector<Disk> disks;
    HostedFile package;
    std::int64_t ramKiB = 0;
    std::string processor;
    LibraryJSON configuration;
    std::vector<std::string> residentSoundDevices;

    friend bool operator==(const SoftwareLibraryOwnedGame&, const SoftwareLibraryOwnedGame&) = default;

    // Absent for JSON null; the record for a valid block; throws for anything else. Every file and
    // the online manual must lie on `downloadHost`.
    static std::optional<SoftwareLibraryOwnedGame> parse(const LibraryJSON& value,
                                                         const std::string& downloadHost);

    // Checks the browse metadata of an object ("browse_categories", "primary_browse_category",
    // "category_featured", "getting_started"). With `optional` a metadata object without
    // categories passes.
    static void validateBrowseMetadata(const LibraryJSON& object, bool optional);

    // Whether a release setup's selected members name this title's disks, in order.
    bool matchesMembers(const LibraryJSON& selectedMembers) const;

    static bool validRelativePath(const std::string& path);

    // The 14 browse category names.
    static const std::set<std::string>& categoryNames();
    // Display label of a software type or category name.
    static std::string categoryLabel(const std::string& name);
};

} // namespace library
