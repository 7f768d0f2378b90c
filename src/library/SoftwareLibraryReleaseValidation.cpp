// The presentation checks a release passes at the end of its decoding, and the edition label.
#include "library/OwnedGameRules.h"
#include "library/SoftwareLibraryCatalogFailure.h"
#include "library/SoftwareLibraryRelatedReference.h"
#include "library/SoftwareLibraryRelease.h"

#include <set>

namespace library {

namespace {

// Every member of the block's configuration has an equal member in the release's configuration
// (a missing member counts as null); members only the release has are allowed.
bool configurationCovers(const LibraryJSON& block, const LibraryJSON& release) {
    // The loop runs over the block's members only, so an empty block configuration is covered by
    // whatever the release has.
    for (const auto& [key, value] : block.object())
        if (!(release[key] == value))
            return false;
    return true;
}

// Ties the owned block to the release that carries it: ids, package digest and size, machine
// settings and disk members must all agree. A missing profile, memory size or processor in the
// release's configuration is an empty optional and so counts as a mismatch.
bool matchesRelease(const SoftwareLibraryOwnedGame& game, const SoftwareLibraryRelease& release) {
    const LibraryJSON& configuration = release.setup.configuration;
    return release.mediaType == "disk" && game.gameID == release.titleID && game.releaseID == release.id &&
           game.package.sha256 == release.packageSHA256 && game.package.byteSize == release.byteSize &&
           configuration["profile"].string() == "disk-basic" &&
           configuration["ram_kib"].integer() == game.ramKiB &&
           configuration["processor"].string() == game.processor && release.setup.command == "DOS\r" &&
           game.matchesMembers(release.setup.selectedMembers) &&
           configurationCovers(game.configuration, configuration);
}

void checkRelatedDocuments(const LibraryJSON& metadata) {
    const LibraryJSON& related = metadata["related_archive"];
    if (related.isNull())
        return;
    // An empty list passes, but it still needs the contract number 1.
    if (metadata["related_archive_contract"].integer() != 1 || !related.isArray() ||
        related.array().size() > 100)
        throw SoftwareLibraryCatalogFailure::invalid("unsupported related Archive document contract");
    std::set<std::string> ids;
    std::set<std::string> relationships;
    // Duplicates are only noted in the loop and reported after it, so a malformed entry further
    // down is reported first.
    bool duplicate = false;
    for (const auto& element : related.array()) {
        auto reference = SoftwareLibraryRelatedReference::parse(element);
        duplicate |= !ids.insert(reference.id).second;
        // An absent page is keyed as 0, which cannot clash with a real page because parse rejects
        // numbers below 1. One document may thus appear for pages 3 and 5, but not twice for page
        // 3 or twice without a page.
        duplicate |=
            !relationships.insert(reference.documentID + ":" + std::to_string(reference.page.value_or(0)))
                 .second;
    }
    if (duplicate)
        throw SoftwareLibraryCatalogFailure::invalid("duplicate related Archive document relationship");
}

} // namespace

// Calls parse directly because ownedGame turns a failure into an absent record, which would let a
// malformed block through as if there were none. The first failing check determines the message.
void SoftwareLibraryRelease::validatePresentationMetadata() const {
    if (auto game = SoftwareLibraryOwnedGame::parse(metadata["owned_game"], downloadHost))
        if (!matchesRelease(*game, *this))
            throw SoftwareLibraryCatalogFailure::invalid(
                "project-owned metadata does not match this release's package/setup");
    SoftwareLibraryOwnedGame::validateBrowseMetadata(metadata, true);
    checkRelatedDocuments(metadata);
}

// An unusable version gives an absent value instead of an error, which lets editionLabel fall back
// to the release name. The limit of 160 counts bytes.
std::optional<std::string> SoftwareLibraryRelease::ownedGameVersion() const {
    if (!ownedGame())
        return std::nullopt;
    const std::string* version = metadata["owned_game"]["game_version"].stringPointer();
    if (!version || owned_rules::isBlank(*version) || version->size() > 160 ||
        owned_rules::hasControlScalar(*version))
        return std::nullopt;
    return *version;
}

// A disk release with version "1.2" reads "Disk — 1.2".
std::string SoftwareLibraryRelease::editionLabel() const {
    return mediaLabel() + " \u2014 " + ownedGameVersion().value_or(name);
}

} // namespace library
