#pragma once

#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryRelease.h"

#include <QUrl>

#include <string>

// Which thumbnail URLs the library accepts and which assets have a thumbnail it can show. Pure
// functions, usable from any thread; the browse query's showcase and the artwork views use them.
namespace library::artwork_rules {

// An https URL on `downloadHost` (any letter case; port absent or 443, no user or password), in the
// thumbnails folder, ending in ".png" (any case), without query, fragment, backslash or dot segments.
bool accepts(const QUrl& url, const std::string& downloadHost);

// The asset has a usable thumbnail: an accepted URL (or a file URL for a personal asset), a
// 64-digit hexadecimal SHA-256, and a size of 1 byte to 2 MiB (8 MiB for a personal asset).
bool canDisplay(const SoftwareLibraryAsset& asset, const std::string& downloadHost);
// Whether any of the release's assets has a thumbnail to show, on the host it was decoded against.
bool anyDisplayable(const SoftwareLibraryRelease& release);

// The 64-digit lower-case hexadecimal cache key of an asset's thumbnail.
std::string cacheKey(const SoftwareLibraryAsset& asset);

} // namespace library::artwork_rules
