/*
 * Derives what an artwork tile shows, announces and requests from its arguments alone, keeping no
 * state. requestKey identifies a load and thumbnailRequest describes it, while the label and value
 * follow the Showing state.
 */
#include "ui/Library/Browser/ArtworkTilePresenter.h"

#include "Companion/CompanionLibraryAccess.h"
#include "library/LibraryArtworkRules.h"

namespace artworkTile {

QString caption(const QString& softwareType) {
    return softwareType == QLatin1String("Other") ? QStringLiteral("Software") : softwareType;
}

std::optional<QString> requestKey(const library::SoftwareLibraryAsset* asset,
                                  const CompanionLibraryAccess* companion) {
    if (asset == nullptr) {
        return std::nullopt;
    }
    QString token;
    // The cast gives null for a null companion as well as for an access that is not pinned, so
    // both leave the token empty.
    if (const auto* pinned = dynamic_cast<const PinnedCompanionLibraryAccess*>(companion)) {
        if (pinned->token()) {
            token = QString::fromStdString(pinned->token()->toString());
        }
    }
    return QString::fromStdString(library::artwork_rules::cacheKey(*asset)) + QLatin1Char(':') + token;
}

CompanionLibraryRequest thumbnailRequest(const library::SoftwareLibraryAsset& asset) {
    CompanionLibraryRequest request(CompanionLibraryRequest::Operation::thumbnail);
    request.assetID = asset.id;
    return request;
}

QString accessibleLabel(Showing showing, const library::SoftwareLibraryAsset* asset,
                        const QString& softwareType) {
    if (showing == Showing::image) {
        // Without an asset the label is just the "Artwork: " prefix.
        return QStringLiteral("Artwork: ") + (asset ? QString::fromStdString(asset->name) : QString());
    }
    return softwareType + QStringLiteral(" category cover");
}

QString accessibleValue(Showing showing) {
    switch (showing) {
    case Showing::image:
        return QStringLiteral("Loaded");
    case Showing::loading:
        return QStringLiteral("Loading artwork");
    case Showing::placeholder:
        // Leaves the switch for the return below, so the function has a result for every value.
        break;
    }
    return QStringLiteral("Category illustration");
}

} // namespace artworkTile
