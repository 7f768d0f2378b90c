// The derived properties a release is browsed, searched, ordered and shown by.
#include "library/SoftwareLibraryRelease.h"

#include "library/SoftwareLibraryCatalogFailure.h"

namespace library {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Blanks go between parts only, so an empty list gives empty text, while an empty part still
// leaves its blanks on both sides.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += parts[i];
    }
    return text;
}

const LibraryJSON& configurationOf(const SoftwareLibraryRelease& release) {
    return release.setup.configuration;
}

} // namespace

// Matching is exact and case-sensitive; "Disk" or an unknown type falls through to the last line
// and is returned as it came.
std::string mediaLabelOf(const std::string& mediaType) {
    if (mediaType == "cartridge")
        return "Cartridge";
    if (mediaType == "cassette")
        return "Cassette";
    if (mediaType == "disk")
        return "Disk";
    if (mediaType == "hard-disk")
        return "Hard disk";
    if (mediaType == "sdc")
        return "SDC SD card";
    return mediaType;
}

// Parses the block again on each call, so code that needs several of its fields should keep the
// result. Only catalog failures become an absent record; other exceptions pass through to the
// caller.
std::optional<SoftwareLibraryOwnedGame> SoftwareLibraryRelease::ownedGame() const {
    try {
        return SoftwareLibraryOwnedGame::parse(metadata["owned_game"], downloadHost);
    } catch (const SoftwareLibraryCatalogFailure&) {
        return std::nullopt; // a block that fails its checks is no project-owned record
    }
}

// A project-owned record decides alone: when its flag is false, the release's own
// "getting_started" is not consulted. Without a record, a missing flag counts as false, because an
// empty optional does not equal true.
bool SoftwareLibraryRelease::gettingStarted() const {
    if (auto owned = ownedGame())
        return owned->gettingStarted;
    return metadata["getting_started"].boolean() == true;
}

// Only a project-owned record can supply a rank; there is no fallback to the release metadata.
std::optional<std::int64_t> SoftwareLibraryRelease::gettingStartedRank() const {
    if (auto owned = ownedGame())
        return owned->gettingStartedRank;
    return std::nullopt;
}

bool SoftwareLibraryRelease::categoryFeatured() const {
    if (auto owned = ownedGame())
        return owned->categoryFeatured;
    return metadata["category_featured"].boolean() == true;
}

// An owned record's list replaces the metadata list; the two are never merged.
std::vector<std::string> SoftwareLibraryRelease::browseCategories() const {
    if (auto owned = ownedGame())
        return owned->browseCategories;
    return metadata["browse_categories"].strings();
}

std::optional<std::string> SoftwareLibraryRelease::primaryBrowseCategory() const {
    if (auto owned = ownedGame())
        return owned->primaryBrowseCategory;
    return metadata["primary_browse_category"].string();
}

std::string SoftwareLibraryRelease::system() const {
    return metadata["system"].string().value_or("unknown");
}

std::string SoftwareLibraryRelease::environment() const {
    return configurationOf(*this)["browse_environment"].string().value_or("unknown");
}

std::string SoftwareLibraryRelease::processorRequirement() const {
    return configurationOf(*this)["processor_requirement"].string().value_or("unknown");
}

// Entries whose value is not text are skipped, so a key missing from the result may still be
// present in the JSON.
std::map<std::string, std::string> SoftwareLibraryRelease::hardwareSupport() const {
    std::map<std::string, std::string> support;
    for (const auto& [key, value] : configurationOf(*this)["hardware_support"].object())
        if (const std::string* use = value.stringPointer())
            support.emplace(key, *use);
    return support;
}

std::vector<std::string> SoftwareLibraryRelease::videoModes() const {
    return metadata["video_modes"].strings();
}

// Keeps "SG" itself and names that begin with "SG-": from "SG", "SG-8" and "SGX" the first two
// remain. Moving the strings out is fine because videoModes returns a fresh list that belongs to
// this loop.
std::vector<std::string> SoftwareLibraryRelease::semigraphicsModes() const {
    std::vector<std::string> modes;
    for (auto& mode : videoModes())
        if (mode == "SG" || startsWith(mode, "SG-"))
            modes.push_back(std::move(mode));
    return modes;
}

// With the scope "intro-only" each mode gets a suffix, so "SG-8" becomes "SG-8 intro"; otherwise
// the badges equal the video modes.
std::vector<std::string> SoftwareLibraryRelease::videoBadges() const {
    const bool introOnly = metadata["video_scope"].string() == "intro-only";
    std::vector<std::string> badges = videoModes();
    if (introOnly)
        for (auto& badge : badges)
            badge += " intro";
    return badges;
}

std::optional<std::string> SoftwareLibraryRelease::publisher() const {
    return metadata["publisher"].string();
}

std::optional<std::int64_t> SoftwareLibraryRelease::year() const {
    return metadata["year"].integer();
}

// Both the flag and the "personal:" prefix of the title id are required; either one alone does not
// make a release personal.
bool SoftwareLibraryRelease::isPersonal() const {
    return metadata["personal"].boolean() == true && startsWith(titleID, "personal:");
}

bool SoftwareLibraryRelease::isDirectSubmission() const {
    return metadata["origin"].string() == "direct_submission";
}

bool SoftwareLibraryRelease::isPublishedDiagnostic() const {
    return metadata["origin"].string() == "yarrowplus_diagnostics";
}

// Decided by elimination, so a new kind of origin counts as archive until it gets its own test
// here.
bool SoftwareLibraryRelease::isArchive() const {
    return !ownedGame() && !isPersonal() && !isDirectSubmission() && !isPublishedDiagnostic();
}

std::string SoftwareLibraryRelease::mediaLabel() const {
    return mediaLabelOf(mediaType);
}

// Parses the owned record once and uses it for both the categories and the author, where calling
// browseCategories would parse it again.
std::string SoftwareLibraryRelease::searchText() const {
    // Twelve parts joined by single blanks; an empty part keeps its place.
    const auto owned = ownedGame();
    const auto yearValue = year();
    std::string text;
    text.reserve(256);
    // The flag is cleared only after a word was added, so skipped elements leave no extra blank:
    // "a", 5, "b" gives "a b".
    auto words = [&text](const LibraryJSON& list) {
        bool first = true;
        for (const auto& element : list.array())
            if (const std::string* word = element.stringPointer()) {
                if (!first)
                    text += ' ';
                text += *word;
                first = false;
            }
    };
    text += name;
    text += ' ';
    text += category;
    text += ' ';
    text += mediaLabel();
    text += ' ';
    if (const std::string* value = metadata["publisher"].stringPointer())
        text += *value;
    text += ' ';
    if (yearValue)
        text += std::to_string(*yearValue);
    text += ' ';
    // This part is never dropped for lack of a value: a release without a system contributes the
    // word "unknown".
    text += system();
    text += ' ';
    if (const std::string* value = metadata["catalog_number"].stringPointer())
        text += *value;
    text += ' ';
    words(metadata["video_modes"]);
    text += ' ';
    words(metadata["media_tags"]);
    text += ' ';
    // The same precedence as in browseCategories; keep the two in step, or search and browsing
    // would disagree.
    if (owned)
        text += joined(owned->browseCategories);
    else
        words(metadata["browse_categories"]);
    text += ' ';
    if (owned)
        text += owned->author;
    text += ' ';
    words(setup.configuration["compatibility_notes"]);
    return text;
}

// For a project-owned release the answer depends only on its manual PDF; without one the result is
// absent, even if the asset list holds a manual. For other releases the first manual asset in list
// order that has a manual URL wins.
std::optional<SoftwareLibraryAsset> SoftwareLibraryRelease::primaryManualAsset() const {
    if (auto owned = ownedGame()) {
        if (!owned->manualPDF)
            return std::nullopt;
        // This asset is built on the fly and is not in the asset list. Its id is derived from the
        // release id, so a release "x" yields "owned-manual:x". The source URL is the project
        // page, while the manual URL is the PDF whose digest and size are given.
        SoftwareLibraryAsset manual;
        manual.id = "owned-manual:" + id;
        manual.name = "Manual";
        manual.kind = "manual";
        manual.sourceURL = owned->projectURL;
        manual.sha256 = owned->manualPDF->sha256;
        manual.byteSize = owned->manualPDF->byteSize;
        manual.credit = owned->author;
        manual.matchStatus = "project-owned";
        manual.matchReason = "Published project manual";
        manual.manualURL = owned->manualPDF->url;
        return manual;
    }
    for (const auto& asset : assets)
        if (asset.isManual() && asset.manualURL)
            return asset;
    return std::nullopt;
}

} // namespace library
