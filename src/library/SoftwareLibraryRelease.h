#pragma once

#include "library/LibraryDownloadHost.h"
#include "library/LibraryJSON.h"
#include "library/SoftwareLibraryAsset.h"
#include "library/SoftwareLibraryOwnedGame.h"
#include "library/SoftwareLibrarySetup.h"

#include <QUrl>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace library {

class JsonTextWriter;

// One edition of a title. Decoding checks the release's presentation metadata as its last step,
// so a decoded release always passed it. The browse properties read the JSON anew on every access.
struct SoftwareLibraryRelease {
    std::string id;
    std::string titleID;
    std::string name;
    std::string category;  // slash-separated category path
    std::string mediaType; // "disk", "cassette", "cartridge", "hard-disk", "sdc" or another text
    std::string contentRole;
    QUrl sourceURL;
    std::optional<std::string> modifiedAt;
    std::optional<std::string> modifiedPrecision;
    std::optional<std::string> modifiedTimezone;
    std::string packageSHA256;
    std::int64_t byteSize = 0;
    std::string languageStatus;
    LibraryJSON metadata;
    SoftwareLibrarySetup setup;
    std::vector<SoftwareLibraryAsset> assets;
    std::vector<QUrl> downloadURLs;
    // The download host the release's project-owned files were checked against when it was decoded;
    // its project-owned record is read against it again. Not part of the catalog's text.
    std::string downloadHost = defaultDownloadHost;

    friend bool operator==(const SoftwareLibraryRelease&, const SoftwareLibraryRelease&) = default;

    static SoftwareLibraryRelease decode(const LibraryJSON& value, const std::string& path,
                                         const std::string& downloadHost = defaultDownloadHost);
    void encode(JsonTextWriter& writer) const;

    // Throws SoftwareLibraryCatalogFailure::invalid when the project-owned block, the browse
    // metadata or the related documents are not consistent and well-formed.
    void validatePresentationMetadata() const;

    // The project-owned record; absent when "owned_game" is missing, null or does not parse.
    std::optional<SoftwareLibraryOwnedGame> ownedGame() const;
    // The well-formed "game_version" of a project-owned release.
    std::optional<std::string> ownedGameVersion() const;
    // The media label, " — ", then the game version or else the release name.
    std::string editionLabel() const;

    bool gettingStarted() const;
    std::optional<std::int64_t> gettingStartedRank() const;
    bool categoryFeatured() const;
    std::vector<std::string> browseCategories() const;
    std::optional<std::string> primaryBrowseCategory() const;
    std::string system() const;
    std::string environment() const;
    std::string processorRequirement() const;
    std::map<std::string, std::string> hardwareSupport() const;
    std::vector<std::string> videoModes() const;
    std::vector<std::string> semigraphicsModes() const;
    std::vector<std::string> videoBadges() const;
    std::optional<std::string> publisher() const;
    std::optional<std::int64_t> year() const;
    bool isPersonal() const;
    bool isDirectSubmission() const;
    bool isPublishedDiagnostic() const;
    bool isArchive() const;
    std::string mediaLabel() const;
    // The twelve parts the browse search looks in, joined by single blanks (empty parts kept).
    std::string searchText() const;
    std::optional<SoftwareLibraryAsset> primaryManualAsset() const;
};

// Display label of a media type ("sdc" -> "SDC SD card"); other values unchanged.
std::string mediaLabelOf(const std::string& mediaType);

} // namespace library
