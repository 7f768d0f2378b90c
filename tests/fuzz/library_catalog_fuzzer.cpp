// Fuzz target: the software catalog as the companion sends it in a library snapshot, read the way
// the library model prepares it.
//
// An input is a JSON text. It is decoded whole as a catalog (SoftwareLibraryCatalog::decode, with
// the project-owned metadata and the presentation checks of every release), and also the model's
// way: parsed by the link's reader, decoded once from that value, reduced to the disks the drives
// can take, indexed for search and sorted into the category tree. For a
// catalog that decoded, every release's browse properties are read and the browse query runs in
// every scope. Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - decoding refuses only with LibraryDecodingError or SoftwareLibraryCatalogFailure (and the
//   link's reader with its DecodingError); any other exception is a finding;
// - a decoded release passes its presentation checks again, and a project-owned release's
//   record parses;
// - a decoded catalog encodes to a text that decodes to an equal catalog.

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionJSON.h"
#include "library/LibraryBrowseQuery.h"
#include "library/LibraryCategory.h"
#include "library/LibraryDecodingError.h"
#include "library/LibrarySearchIndex.h"
#include "library/SoftwareLibraryCatalog.h"
#include "library/SoftwareLibraryCatalogFailure.h"

#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace library;

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "catalog invariant violated: %s\n", what);
    std::abort();
}

std::optional<SoftwareLibraryCatalog> decoded(const auto& source) {
    try {
        return SoftwareLibraryCatalog::decode(source);
    } catch (const LibraryDecodingError&) {
    } catch (const SoftwareLibraryCatalogFailure&) {
    }
    return std::nullopt;
}

// Every derived property of a decoded release; their results are not checked here, only that they
// stand up to whatever the metadata holds.
void readProperties(const SoftwareLibraryTitle& title, const SoftwareLibraryRelease& release) {
    try {
        release.validatePresentationMetadata();
    } catch (const SoftwareLibraryCatalogFailure&) {
        violated("a decoded release fails its presentation checks");
    }
    if (!release.metadata["owned_game"].isNull() && !release.ownedGame()) {
        violated("a decoded project-owned release has no record");
    }
    release.ownedGameVersion();
    release.editionLabel();
    release.gettingStarted();
    release.gettingStartedRank();
    release.categoryFeatured();
    release.browseCategories();
    release.primaryBrowseCategory();
    release.system();
    release.environment();
    release.processorRequirement();
    release.hardwareSupport();
    release.videoModes();
    release.semigraphicsModes();
    release.videoBadges();
    release.publisher();
    release.year();
    release.isPersonal();
    release.isDirectSubmission();
    release.isPublishedDiagnostic();
    release.isArchive();
    release.mediaLabel();
    release.searchText();
    if (auto manual = release.primaryManualAsset();
        manual && (manual->kind != "manual" || !manual->manualURL)) {
        violated("a main manual without the kind manual or an address");
    }
    LibraryBrowseQuery::types(release, title.releases());
    LibraryBrowseQuery::isGettingStarted(release);
}

void browse(const SoftwareLibraryCatalog& catalog) {
    for (const auto& title : catalog.titles) {
        for (const auto& release : title.releases()) {
            readProperties(title, release);
        }
    }
    const LibrarySearchIndex index(catalog.titles);
    LibraryCategory::tree(catalog.categories(), "");
    const std::set<std::string> none;
    for (const auto scope : LibraryBrowseQuery::allScopes()) {
        LibraryBrowseQuery query;
        query.scope = scope;
        query.text = "a";
        query.apply(catalog.titles, none, none, index, QLocale::c());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto catalog = decoded(text)) {
        browse(*catalog);
        auto again = decoded(std::string_view(catalog->encode()));
        if (!again || !(*again == *catalog)) {
            violated("a decoded catalog does not survive encoding");
        }
    }

    // The model's way: the snapshot's catalog as the link read it, decoded once and reduced to the
    // drives' disks; reducing twice changes nothing.
    try {
        if (auto catalog = decoded(CompanionJSON::Value::parse(text))) {
            const SoftwareLibraryCatalog usable = catalog->companionDisksOnly();
            if (!(usable.companionDisksOnly() == usable)) {
                violated("reducing a catalog to its disks twice changes it");
            }
            browse(usable);
        }
    } catch (const CompanionTransport::DecodingError&) {
    }
    return 0;
}
