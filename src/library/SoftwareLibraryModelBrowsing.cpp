// The library model's browsing operations: query changes, selection, search, edition choice and the
// remembered browse position.
#include "library/LibraryArtworkRules.h"
#include "library/SoftwareLibraryModel.h"

#include <algorithm>
#include <cmath>

namespace library {

namespace {
using Scope = LibraryBrowseQuery::Scope;

// Trimming goes through QString, so text made only of whitespace, such as three spaces, counts as
// blank just like "".
bool isBlank(const std::string& text) {
    return QString::fromStdString(text).trimmed().isEmpty();
}

// A query of the "all" scope with only the given field set, matched as the search matches.
bool matchesAlone(const LibraryBrowseQuery& alone, const SoftwareLibraryRelease& release,
                  const std::string& titleName) {
    return alone.matches(release, titleName, {});
}
} // namespace

// The layout is not part of the query, so a change only emits `changed` and starts no filter pass.
// Setting the current layout again returns early, without a signal.
void SoftwareLibraryModel::setLayout(const QString& layout) {
    if (layout == layout_) {
        return;
    }
    layout_ = layout;
    emit changed();
}

// Works on a copy of the query and hands it over in one setQuery call, so the whole change reaches
// the filter as a single step. Text, sort and the remaining filters carry over.
void SoftwareLibraryModel::browse(LibraryBrowseQuery::Scope scope, const std::string& category) {
    LibraryBrowseQuery query = query_;
    query.scope = scope;
    query.category = category;
    query.softwareType.clear();
    setQuery(query);
}

void SoftwareLibraryModel::browseType(const std::string& softwareType) {
    LibraryBrowseQuery query = query_;
    query.scope = Scope::all;
    query.category.clear();
    query.softwareType = softwareType;
    setQuery(query);
}

// The pointer leads into the current rows and must not be kept across a new result, which replaces
// them. A selection that the filter has hidden also gives nullptr, although selection_ itself is
// still set.
const LibraryBrowseRow* SoftwareLibraryModel::selectedRow() const {
    if (!selection_) {
        return nullptr;
    }
    const auto found = std::find_if(rows_->begin(), rows_->end(),
                                    [this](const LibraryBrowseRow& row) { return row.id() == *selection_; });
    return found == rows_->end() ? nullptr : &*found;
}

const SoftwareLibraryRelease* SoftwareLibraryModel::selectedRelease() const {
    const LibraryBrowseRow* row = selectedRow();
    if (!row || row->matchingReleases().empty()) {
        return nullptr;
    }
    if (const auto preferred = state_->preferredReleaseID(row->id())) {
        for (const SoftwareLibraryRelease* release : row->matchingReleases()) {
            if (release->id == *preferred) {
                return release;
            }
        }
    }
    return row->matchingReleases().front();
}

// Searches all releases of the title, not just the matching ones, so a release hidden by the
// current filters can be chosen. Without a selected row, or with an ID the title does not have,
// nothing changes.
void SoftwareLibraryModel::chooseRelease(const std::string& releaseID) {
    const LibraryBrowseRow* row = selectedRow();
    if (!row) {
        return;
    }
    const SoftwareLibraryTitle title = row->title(); // the row may go with the next pass
    const auto& releases = title.releases();
    const auto found =
        std::find_if(releases.begin(), releases.end(),
                     [&](const SoftwareLibraryRelease& release) { return release.id == releaseID; });
    if (found == releases.end()) {
        return;
    }
    const SoftwareLibraryRelease& release = *found;
    // Relax each filter the release fails, in a fixed order; empty filters stay as they are.
    LibraryBrowseQuery query = query_;
    if (!query.softwareType.empty()) {
        const auto types = LibraryBrowseQuery::types(release, releases);
        if (std::find(types.begin(), types.end(), query.softwareType) == types.end()) {
            query.softwareType.clear();
        }
    }
    if (!query.category.empty() && !LibraryBrowseQuery::matchesCategory(query.category, release)) {
        query.category.clear();
    }
    if (!query.media.empty() && query.media != release.mediaType) {
        query.media.clear();
    }
    if (!query.system.empty() && query.system != release.system()) {
        query.system.clear();
    }
    if (!query.environment.empty() && query.environment != release.environment()) {
        query.environment.clear();
    }
    if (!query.processor.empty() && query.processor != release.processorRequirement()) {
        query.processor.clear();
    }
    // The two hardware fields are tested together and dropped together, because matchesHardware
    // judges them as a pair.
    if ((!query.hardware.empty() || !query.hardwareUse.empty()) && !query.matchesHardware(release)) {
        query.hardware.clear();
        query.hardwareUse.clear();
    }
    if (!query.displayFeature.empty() && !query.matchesDisplay(release)) {
        query.displayFeature.clear();
    }
    // Evidence, and the text below, are each tried in a fresh query that holds nothing else. A
    // mismatch in another filter therefore cannot cause them to be cleared.
    if (!query.evidence.empty()) {
        LibraryBrowseQuery alone;
        alone.scope = Scope::all;
        alone.evidence = query.evidence;
        if (!matchesAlone(alone, release, title.name())) {
            query.evidence.clear();
        }
    }
    if (!query.text.empty()) {
        LibraryBrowseQuery alone;
        alone.scope = Scope::all;
        alone.text = query.text;
        if (!matchesAlone(alone, release, title.name())) {
            query.text.clear();
        }
    }
    // Three scopes depend on a property of the release. When it lacks that property, the scope
    // widens to "all", otherwise the chosen release would stay hidden.
    if (query.scope == Scope::showcase && !artwork_rules::anyDisplayable(release)) {
        query.scope = Scope::all;
    } else if (query.scope == Scope::started && !LibraryBrowseQuery::isGettingStarted(release)) {
        query.scope = Scope::all;
    } else if (query.scope == Scope::installed && state_->installedReleases().count(release.id) == 0) {
        query.scope = Scope::all;
    }
    // The preference is stored before the query changes, so selectedRelease() can already find it
    // when the new rows are looked at.
    state_->selectRelease(release.id, title.id());
    setQuery(query);
}

// Typing "chess" in scope "all" with a media filter builds a new query holding just the search
// scope, the text and the old sort. Going on to "chess 2" takes the other branch, which copies the
// query, so filters set during the search survive.
void SoftwareLibraryModel::setSearchText(const std::string& text) {
    if (text == query_.text) {
        return;
    }
    const bool blank = isBlank(text);
    LibraryBrowseQuery query;
    if (!blank && query_.scope != Scope::search) {
        query.scope = Scope::search;
        query.text = text;
        query.sort = query_.sort;
    } else {
        query = query_;
        query.text = text;
        if (blank && query.scope == Scope::search) {
            query.scope = Scope::all;
        }
    }
    setQuery(query);
}

// A filter field added to the query has to be cleared here and also relaxed in chooseRelease, or a
// chosen release could remain hidden by it.
void SoftwareLibraryModel::clearFilters() {
    LibraryBrowseQuery query = query_;
    query.softwareType.clear();
    query.media.clear();
    query.system.clear();
    query.evidence.clear();
    query.environment.clear();
    query.processor.clear();
    query.hardware.clear();
    query.hardwareUse.clear();
    query.displayFeature.clear();
    setQuery(query);
}

// With the same top row, moves of up to 0.01 are ignored: after 0.50, an offset of 0.505 is
// dropped and 0.52 is stored. No signal is emitted.
void SoftwareLibraryModel::rememberBrowsePosition(const std::optional<std::string>& id, double offset) {
    if (id == browseTopID_ && std::abs(offset - browseOffset_) <= 0.01) {
        return;
    }
    browseTopID_ = id;
    // NaN passes the comparison above and would pass through clamp unchanged, so non-finite
    // offsets become 0 first. An offset of 1.2 becomes 1.
    browseOffset_ = std::isfinite(offset) ? std::clamp(offset, 0.0, 1.0) : 0.0;
}

} // namespace library
