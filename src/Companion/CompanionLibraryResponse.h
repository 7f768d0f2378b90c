/*
 * Holds the answer to one library operation, with an optional field for each kind of result and a
 * pair of methods that carry it to and from JSON.
 */
#pragma once

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionLibraryRecords.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

// The answer to a "library" request. Only isInstalling is required.
struct CompanionLibraryResponse {
    std::optional<CompanionLibrarySnapshot> snapshot;
    std::optional<SoftwareLibraryInstallProgress> progress;
    std::optional<SoftwareLibraryInstallationReceipt> receipt;
    std::optional<std::vector<CompanionLibraryDisk>> disks;
    std::optional<QUrl> exportedDiskURL;
    std::optional<QByteArray> assetData;
    std::optional<QUrl> assetFileURL;
    bool isInstalling = false;
    std::optional<std::string> errorMessage;
    // Also read along with a refreshRequired failure, where it tells
    // CompanionLibraryRevisionAccess which revision is now the latest.
    std::optional<CompanionCatalogRevision> catalogRevision;
    std::optional<CompanionCatalogFailure::Kind> catalogFailure;

    QByteArray encode() const;
    // Throws CompanionTransport::DecodingError.
    static CompanionLibraryResponse decode(const QByteArray& payload);

    // Compares every field, so an absent list of disks differs from an empty one.
    friend bool operator==(const CompanionLibraryResponse&, const CompanionLibraryResponse&) = default;
};
