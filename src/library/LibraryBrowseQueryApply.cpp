// Turning titles into ordered browse rows.
#include "library/LibraryBrowseQuery.h"

#include "library/LibraryArtworkRules.h"
#include "library/LibrarySearchIndex.h"
#include "library/LibrarySearchText.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <optional>

namespace library {

namespace {

// Searching backwards from position 0 can match only at the start of the id. This looks at the id
// alone, whereas the row's isPersonal also wants a personal release among the matches.
bool isPersonalTitle(const SoftwareLibraryTitle& title) {
    return title.id().rfind("personal:", 0) == 0;
}

// Checks what depends on the title alone, so a rejected title costs no look at its releases.
// Scopes that pass here can still be narrowed for each release by passesScope.
bool passesTitleGate(LibraryBrowseQuery::Scope scope, const SoftwareLibraryTitle& title,
                     const std::set<std::string>& favorites) {
    using Scope = LibraryBrowseQuery::Scope;
    const bool personal = isPersonalTitle(title);
    switch (scope) {
    case Scope::personal:
        return personal;
    case Scope::showcase:
    case Scope::started:
    case Scope::installed:
        return !personal;
    case Scope::favorites:
        return favorites.count(title.id()) > 0;
    case Scope::all:
    case Scope::search:
        return true;
    }
    return true;
}

bool passesScope(LibraryBrowseQuery::Scope scope, const SoftwareLibraryRelease& release,
                 const std::set<std::string>& installed) {
    using Scope = LibraryBrowseQuery::Scope;
    switch (scope) {
    case Scope::started:
        return LibraryBrowseQuery::isGettingStarted(release);
    case Scope::installed:
        return installed.count(release.id) > 0;
    case Scope::showcase:
        return artwork_rules::anyDisplayable(release);
    // The personal, favorites, all and search scopes set no condition on a release; the title gate
    // has already applied what they require.
    default:
        return true;
    }
}

// The facts the row order compares, computed once per row.
struct RowFacts {
    bool personal = false;
    // The largest value stands for "no rank", so unranked rows come after the ranked ones.
    std::int64_t rank = std::numeric_limits<std::int64_t>::max();
    bool featured = false;
    std::string modified;
    std::int64_t size = 0;
    QCollatorSortKey nameKey;
    const std::string* id = nullptr;
};

} // namespace

std::vector<LibraryBrowseRow> LibraryBrowseQuery::apply(const std::vector<SoftwareLibraryTitle>& titles,
                                                        const std::set<std::string>& favorites,
                                                        const std::set<std::string>& installed,
                                                        const QLocale& locale) const {
    // Passes a default-constructed index. Wherever a lookup in the index gives null, the other
    // overload folds the text itself.
    return apply(titles, favorites, installed, LibrarySearchIndex(), locale);
}

std::vector<LibraryBrowseRow> LibraryBrowseQuery::apply(const std::vector<SoftwareLibraryTitle>& titles,
                                                        const std::set<std::string>& favorites,
                                                        const std::set<std::string>& installed,
                                                        const LibrarySearchIndex& index,
                                                        const QLocale& locale) const {
    const auto tokens = search_text::tokens(text);
    std::vector<LibraryBrowseRow> rows;
    for (const auto& title : titles) {
        if (!passesTitleGate(scope, title, favorites))
            continue;
        std::vector<const SoftwareLibraryRelease*> matching;
        // Holds the name when the index has none. It lives outside the release loop, so a title's
        // name is looked up or folded at most once, and only when a release has passed the
        // filters.
        std::optional<std::string> foldedName;
        const std::string* indexedName = nullptr;
        for (const auto& release : title.releases()) {
            // Scope and filters run before the text search, so no text is folded for a release
            // that would be dropped anyway. All releases of the title are passed as the related
            // ones.
            if (!passesScope(scope, release, installed) || !matchesFilters(release, title.releases()))
                continue;
            if (!tokens.empty()) {
                if (!indexedName) {
                    indexedName = index.foldedName(title);
                    if (!indexedName) {
                        foldedName = search_text::folded(title.name());
                        indexedName = &*foldedName;
                    }
                }
                const std::string* indexedText = index.foldedText(release);
                const bool found = indexedText
                                       ? search_text::containsAll(tokens, *indexedName, *indexedText)
                                       : search_text::containsAll(tokens, *indexedName,
                                                                  search_text::folded(release.searchText()));
                if (!found)
                    continue;
            }
            matching.push_back(&release);
        }
        if (!matching.empty())
            rows.emplace_back(title, std::move(matching));
    }

    QCollator collator(locale);
    // Numeric mode puts "Disk 2" before "Disk 10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool rankRule = scope == Scope::started;
    const bool curatedRule = !category.empty() || !softwareType.empty();
    std::vector<RowFacts> facts;
    facts.reserve(rows.size());
    for (const auto& row : rows) {
        // facts[i] describes rows[i]. The id pointer refers into the row, so rows must not grow or
        // be reordered while the facts are in use.
        RowFacts f{row.isPersonal(),
                   std::numeric_limits<std::int64_t>::max(),
                   false,
                   {},
                   0,
                   collator.sortKey(QString::fromStdString(row.name())),
                   &row.id()};
        // A row takes the best rank and the greatest modification text of its matching releases. A
        // row without a modification text keeps the empty string, which comes last in the
        // descending order.
        for (const auto* release : row.matchingReleases()) {
            if (rankRule)
                if (auto rank = release->gettingStartedRank())
                    f.rank = std::min(f.rank, *rank);
            if (sort == Sort::modified && release->modifiedAt)
                f.modified = std::max(f.modified, *release->modifiedAt);
        }
        if (curatedRule)
            f.featured = row.categoryFeatured();
        if (sort == Sort::size)
            f.size = row.largestByteSize();
        facts.push_back(std::move(f));
    }

    // Each rule decides only when the two rows differ in it, and otherwise leaves the decision to
    // the next.
    auto before = [&](const RowFacts& a, const RowFacts& b) {
        if (a.personal != b.personal)
            return a.personal;
        if (rankRule && a.rank != b.rank)
            return a.rank < b.rank;
        if (curatedRule && a.featured != b.featured)
            return a.featured;
        // Personal rows among themselves, and curated rows among themselves, ignore the chosen
        // sort and go straight to the name. Both rows are in the same group by now, because
        // differing ones returned above, so the order stays consistent as std::sort requires.
        const bool skipSort = (a.personal && b.personal) || (curatedRule && a.featured && b.featured);
        if (!skipSort) {
            if (sort == Sort::modified && a.modified != b.modified)
                return a.modified > b.modified;
            if (sort == Sort::size && a.size != b.size)
                return a.size > b.size;
        }
        // Names that differ only in letter case compare equal here, so the id settles them. Since
        // std::sort is not stable, this last step keeps the order of rows with different ids
        // repeatable.
        if (int order = a.nameKey.compare(b.nameKey))
            return order < 0;
        return *a.id < *b.id;
    };
    // Sorts indices instead of rows, so that facts and rows keep matching positions during the
    // sort.
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return before(facts[a], facts[b]); });
    std::vector<LibraryBrowseRow> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once, so no row is moved from twice. The moves come after the last
    // comparison, since the facts point into these rows.
    for (std::size_t index : order)
        sorted.push_back(std::move(rows[index]));
    return sorted;
}

} // namespace library
