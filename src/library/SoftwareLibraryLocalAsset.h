#pragma once

#include <QUrl>
#include <cstdint>

#include "common/CancellationToken.h"
#include "library/SoftwareLibraryAsset.h"

namespace library {

// The check of a personal-library file before it is read in place: a plain local file under
// ".../PersonalLibrary/<library UUID>/Assets/..." of the library the asset's identifier names, with
// no symbolic link from the PersonalLibrary folder down, whose size and SHA-256 are still the
// catalog's.
struct SoftwareLibraryLocalAsset {
    // Returns when the file passes. Throws SoftwareLibraryManualFailure (unavailable: the asset or
    // the place is not acceptable; changed: type, size or content differ), common::FileFailure with
    // the system's error when the file cannot be examined or read, and common::OperationCancelled.
    // Reads the file in 1 MiB pieces; run it off the main thread for large files.
    static void validate(const SoftwareLibraryAsset& asset, const QUrl& url, std::int64_t maximumBytes,
                         const common::CancellationToken& cancel = {});
};

} // namespace library
