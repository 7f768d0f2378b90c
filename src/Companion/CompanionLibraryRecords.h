#pragma once

#include "Companion/CompanionJSON.h"
#include "common/Uuid.h"

#include <QDateTime>
#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The records nested in library answers (their JSON coding: CompanionRecordsJSON.h). Dates are seconds since
// 2001-01-01 00:00:00 UTC; URLs are absolute (local files as "file:" URLs).

// The stamp of one catalog state; equal when both fields are equal.
struct CompanionCatalogRevision {
    common::Uuid token;
    std::int64_t softwareRevision = 0;

    friend bool operator==(const CompanionCatalogRevision&, const CompanionCatalogRevision&) = default;
};

struct SoftwareLibraryInstallProgress {
    enum class Stage { downloading, verifying, extracting, preparing, complete };

    Stage stage = Stage::downloading;
    std::int64_t receivedBytes = 0;
    // 0 or less when unknown.
    std::int64_t totalBytes = 0;

    // Share of the download done, 0 to 1; absent while the total is unknown.
    std::optional<double> fraction() const;

    friend bool operator==(const SoftwareLibraryInstallProgress&,
                           const SoftwareLibraryInstallProgress&) = default;
};

struct SoftwareLibraryInstallationReceipt {
    std::string releaseID;
    std::string packageSHA256;
    double installedAt = 0;
    QUrl workingDirectory;
    std::vector<std::string> relativeFiles;

    friend bool operator==(const SoftwareLibraryInstallationReceipt&,
                           const SoftwareLibraryInstallationReceipt&) = default;
};

// One disk image of an installed release; identified by its path.
struct CompanionLibraryDisk {
    std::string path;
    std::string mediaType;

    friend bool operator==(const CompanionLibraryDisk&, const CompanionLibraryDisk&) = default;
};

// One installed release as a snapshot lists it.
struct CompanionLibraryInstallation {
    std::string releaseID;
    std::string packageSHA256;
    double installedAt = 0;
    QUrl workingDirectory;

    friend bool operator==(const CompanionLibraryInstallation&,
                           const CompanionLibraryInstallation&) = default;
};

// The whole library state. The catalog stays JSON here: its records belong to the library, which decodes
// it (and must refuse the whole answer when that fails); only its outer shape is checked here.
struct CompanionLibrarySnapshot {
    CompanionJSON::Value catalog;
    std::set<std::string> favorites;
    std::map<std::string, std::string> preferredReleaseIDs;
    std::vector<CompanionLibraryInstallation> installations;

    friend bool operator==(const CompanionLibrarySnapshot&, const CompanionLibrarySnapshot&) = default;
};

// Dates of the companion's messages.
QDateTime companionDateTime(double secondsSinceReferenceDate);
double companionSeconds(const QDateTime& dateTime);
