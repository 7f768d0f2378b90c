#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "Companion/CompanionLibraryRequest.h"
#include "library/SoftwareLibraryAsset.h"

class CompanionLibraryAccess;

// What the artwork tile says and asks for, as plain functions of its inputs.
namespace artworkTile {

// The placeholder's caption: "Software" for the type "Other", else the type itself.
QString caption(const QString& softwareType);

// The identity of a thumbnail load: the asset's cache key, ":", and the catalog revision token of a
// pinned companion access (nothing after the colon without one). None without an asset. A new
// revision, or a changed thumbnail address or digest, gives a new key and so a new load.
std::optional<QString> requestKey(const library::SoftwareLibraryAsset* asset,
                                  const CompanionLibraryAccess* companion);

// The companion request for the asset's thumbnail: a new request id, the asset's id, nothing else.
CompanionLibraryRequest thumbnailRequest(const library::SoftwareLibraryAsset& asset);

enum class Showing { placeholder, loading, image };

// The tile is one accessibility element: "Artwork: <asset name>" over an image, else
// "<type> category cover"; its value says which of the three it shows.
QString accessibleLabel(Showing showing, const library::SoftwareLibraryAsset* asset,
                        const QString& softwareType);
QString accessibleValue(Showing showing);

} // namespace artworkTile
