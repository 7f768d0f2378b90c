/*
 * Turns a browse query and its rows into what the library browser says and shows: headings,
 * captions, filter labels, the empty state, the choice of list area and the details of a card. The
 * functions keep no state between calls. They build on each other: the search test and the filter
 * labels decide whether a query is narrowed, and that in turn picks the wording of the empty
 * state.
 */
#include "ui/Library/Browser/LibraryBrowserPresenter.h"

#include <algorithm>

#include "library/LibraryArtworkRules.h"
#include "library/SoftwareLibraryOwnedGame.h"
#include "library/SoftwareLibraryRelease.h"

namespace libraryBrowser {

using Scope = LibraryBrowseQuery::Scope;

namespace {

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// "Games/Arcade" gives "Arcade". A path without a slash is returned whole, and one that ends in a
// slash gives an empty text.
QString lastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return text(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

// The most specific part of the query names the page: a search comes first, then the software
// type, then the category, and the scope only when none of these is set.
QString heading(const LibraryBrowseQuery& query) {
    if (query.scope == Scope::search) {
        return QStringLiteral("Search Results");
    }
    if (!query.softwareType.empty()) {
        return text(library::SoftwareLibraryOwnedGame::categoryLabel(query.softwareType));
    }
    if (!query.category.empty()) {
        return lastComponent(query.category);
    }
    switch (query.scope) {
    case Scope::showcase:
        return QStringLiteral("Cover Collection");
    case Scope::started:
        return QStringLiteral("Getting Started");
    case Scope::all:
        return QStringLiteral("All Software");
    case Scope::favorites:
        return QStringLiteral("Favorites");
    case Scope::installed:
        return QStringLiteral("Installed");
    case Scope::personal:
        return QStringLiteral("Personal Library");
    // Already answered at the top; the case is listed so that the switch covers this scope too.
    case Scope::search:
        break;
    }
    return QStringLiteral("Search Results");
}

// Only exactly 1 is singular, so an empty result reads "0 titles". The locale sets the digit
// grouping, as in "1,234 titles" for US English.
QString resultCount(std::size_t count, const QLocale& locale) {
    return locale.toString(static_cast<qulonglong>(count)) +
           (count == 1 ? QStringLiteral(" title") : QStringLiteral(" titles"));
}

RowMix rowMix(const std::vector<LibraryBrowseRow>& rows) {
    RowMix mix;
    for (const LibraryBrowseRow& row : rows) {
        (row.isPersonal() ? mix.personal : mix.catalog) = true;
        // Once both kinds are found the remaining rows cannot change the answer.
        if (mix.personal && mix.catalog) {
            break;
        }
    }
    return mix;
}

// Explains the order of the list where it is not obvious. There is no caption for the started
// scope, for personal rows alone, or for catalog rows without a category or software type. The
// wording depends on whether both kinds of row are present, whether the category is narrowed and
// whether the sort differs from the title sort.
std::optional<QString> orderingCaption(const LibraryBrowseQuery& query, RowMix mix) {
    if (query.scope == Scope::started) {
        return std::nullopt;
    }
    const bool categoryNarrowed = !query.category.empty() || !query.softwareType.empty();
    const bool sorted = query.sort != LibraryBrowseQuery::Sort::title;
    if (mix.personal && mix.catalog) {
        if (categoryNarrowed) {
            return sorted ? QStringLiteral(
                                "Personal titles appear first, alphabetically. Catalog titles follow, "
                                "with curated titles first; the remaining titles use your selected sort.")
                          : QStringLiteral(
                                "Personal titles appear first, alphabetically. Catalog titles follow, "
                                "with curated titles first, then the alphabetical collection.");
        }
        return sorted ? QStringLiteral("Personal titles appear first, alphabetically. Catalog titles follow "
                                       "using your selected sort.")
                      : QStringLiteral("Personal titles appear first, alphabetically. Catalog titles follow "
                                       "alphabetically.");
    }
    if (mix.catalog && categoryNarrowed) {
        return sorted
                   ? QStringLiteral("Curated titles appear first, alphabetically; the remaining titles use "
                                    "your selected sort.")
                   : QStringLiteral(
                         "Curated titles appear first, alphabetically, followed by the alphabetical "
                         "collection.");
    }
    return std::nullopt;
}

QString mediaName(const std::string& media) {
    return text(library::mediaLabelOf(media));
}

// Both spellings of the older machines give one label. An identifier not listed here is shown as
// it is.
QString systemName(const std::string& system) {
    if (system == "coco3") {
        return QStringLiteral("Color Computer 3");
    }
    if (system == "coco1-2" || system == "coco1/2") {
        return QStringLiteral("Color Computer 1/2");
    }
    if (system == "unknown") {
        return QStringLiteral("Not specified");
    }
    return text(system);
}

QString evidenceName(const std::string& evidence) {
    if (evidence == "checked") {
        return QStringLiteral("Yarrow Rozo spot-checked");
    }
    if (evidence == "manual") {
        return QStringLiteral("Manual setup");
    }
    if (evidence == "notes") {
        return QStringLiteral("Has compatibility notes");
    }
    return text(evidence);
}

// The labels come in a fixed order: software type, media, system, evidence, then the query's
// additional ones. Search text, category and scope add no label of their own here, which is why
// narrowed() tests the first two separately.
std::vector<QString> activeFilters(const LibraryBrowseQuery& query) {
    std::vector<QString> labels;
    if (!query.softwareType.empty()) {
        labels.push_back(text(library::SoftwareLibraryOwnedGame::categoryLabel(query.softwareType)));
    }
    if (!query.media.empty()) {
        labels.push_back(mediaName(query.media));
    }
    if (!query.system.empty()) {
        labels.push_back(systemName(query.system));
    }
    if (!query.evidence.empty()) {
        labels.push_back(evidenceName(query.evidence));
    }
    for (const std::string& label : query.additionalFilterLabels()) {
        labels.push_back(text(label));
    }
    return labels;
}

QString filterSummary(const std::vector<QString>& filters) {
    QStringList parts(filters.begin(), filters.end());
    return parts.join(QStringLiteral(" \u00B7 "));
}

bool searchIsActive(const LibraryBrowseQuery& query) {
    // Text of blanks alone does not count as a search.
    return !text(query.text).trimmed().isEmpty();
}

// The scope does not count as narrowing: favorites with no text, filter or category is not
// narrowed, and so gets its own empty message.
bool narrowed(const LibraryBrowseQuery& query) {
    return searchIsActive(query) || !activeFilters(query).empty() || !query.category.empty();
}

std::optional<QString> scopeDescription(Scope scope) {
    if (scope == Scope::showcase) {
        return QStringLiteral("Software with cover art, labels and screenshots.");
    }
    if (scope == Scope::started) {
        return QStringLiteral(
            "A first selection to explore your CoCo. More guided picks will join the collection.");
    }
    return std::nullopt;
}

std::optional<QString> personalCaption(Scope scope, bool isDiskCompanion) {
    if (scope != Scope::personal || !isDiskCompanion) {
        return std::nullopt;
    }
    return QStringLiteral(
        "Add or edit personal software in Yarrow Rozo. Your disk entries are available through "
        "the local connection.");
}

// The order of the tests is the rule. Personal rows keep the list on screen while the catalog
// loads or after it failed: with loading, hasPersonalRows and hasRows all true and the layout
// "Table", the result is the table. Any layout other than "Table" gives the shelf.
ListArea listArea(bool loading, bool hasError, bool hasPersonalRows, bool hasRows, const QString& layout) {
    if (loading && !hasPersonalRows) {
        return ListArea::loading;
    }
    if (hasError && !hasPersonalRows) {
        return ListArea::loadError;
    }
    if (hasRows) {
        return layout == QLatin1String("Table") ? ListArea::table : ListArea::shelf;
    }
    return ListArea::empty;
}

// Title, symbol and description are chosen separately, so the title can speak of no matches while
// the description tells of an empty catalog.
EmptyState emptyState(const LibraryBrowseQuery& query, std::optional<std::size_t> catalogReleases) {
    EmptyState state;
    const bool isNarrowed = narrowed(query);
    const bool searching = searchIsActive(query);
    if (isNarrowed) {
        state.title = QStringLiteral("No matching titles");
    } else if (query.scope == Scope::installed) {
        state.title = QStringLiteral("Your software will live here");
    } else if (query.scope == Scope::favorites) {
        state.title = QStringLiteral("Keep your favorites close");
    } else {
        state.title = QStringLiteral("No matching titles");
    }
    state.symbol =
        query.scope == Scope::favorites ? QStringLiteral("heart") : QStringLiteral("books.vertical");

    // An empty catalog outranks searches and filters, since clearing them would bring up no
    // catalog title. An unset count means the size is not known and does not lead here; the
    // personal scope is left out because it does not depend on the catalog.
    if (query.scope != Scope::personal && catalogReleases && *catalogReleases == 0) {
        state.description =
            QStringLiteral("This development build has an empty catalog. Build with a prepared "
                           "Software Library catalog to browse software.");
        state.descriptionName = QStringLiteral("library-catalog-empty");
    } else if (isNarrowed && searching) {
        state.description =
            QStringLiteral("No titles match \u201C") + text(query.text) +
            QStringLiteral("\u201D in this selection. Clear the search or adjust your filters.");
    } else if (isNarrowed) {
        state.description =
            QStringLiteral("No titles match these filters. Try clearing them or choosing another category.");
    } else if (query.scope == Scope::installed) {
        // "your Mac" reads "this computer" here.
        state.description =
            QStringLiteral("Choose a title and Install Only to keep a copy on this computer. Your "
                           "running CoCo session will stay as it is.");
    } else if (query.scope == Scope::favorites) {
        state.description = QStringLiteral("Choose the heart beside a title to add it to your collection.");
    } else {
        state.description = QStringLiteral("Try a different search, category, or filter.");
    }
    // Follows the search text alone: a list narrowed just by filters or a category does not offer
    // to clear the search.
    state.offersClearSearch = searching;
    return state;
}

LibraryBrowseQuery browseAllQuery() {
    LibraryBrowseQuery query;
    query.scope = Scope::all;
    query.sort = LibraryBrowseQuery::Sort::title;
    return query;
}

// Holds indexes into `rows`, not copies, so they are valid only for that same list. The order is
// kept: personal, catalog, personal gives personal {0, 2} and catalog {1}.
ShelfSections shelfSections(const std::vector<LibraryBrowseRow>& rows) {
    ShelfSections sections;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        (rows[index].isPersonal() ? sections.personal : sections.catalog).push_back(index);
    }
    return sections;
}

// Looks only at the first matching release and takes its first asset that the artwork rules allow
// for that release's download host. The pointer refers into the release and is not owned by the
// caller; null means there is nothing to show.
const library::SoftwareLibraryAsset* cardArtwork(const LibraryBrowseRow& row) {
    if (row.matchingReleases().empty()) {
        return nullptr;
    }
    const library::SoftwareLibraryRelease& release = *row.matchingReleases().front();
    for (const library::SoftwareLibraryAsset& asset : release.assets) {
        if (library::artwork_rules::canDisplay(asset, release.downloadHost)) {
            return &asset;
        }
    }
    return nullptr;
}

QString cardSoftwareType(const LibraryBrowseRow& row) {
    if (row.matchingReleases().empty()) {
        return QStringLiteral("Other");
    }
    // The type is worked out from the first matching release together with all the releases of the
    // title, not just the matching ones.
    return text(LibraryBrowseQuery::type(*row.matchingReleases().front(), row.title().releases()));
}

QString cardAccessibleLabel(const LibraryBrowseRow& row) {
    QString label = text(row.name());
    if (row.isPersonal()) {
        label += QStringLiteral(", Personal Library");
    }
    return label + QStringLiteral(", ") + text(row.formats());
}

// Leaves out the formats that a card's label includes, because the table has a column of its own
// for them.
QString tableTitleAccessibleLabel(const LibraryBrowseRow& row) {
    QString label = text(row.name());
    if (row.isPersonal()) {
        label += QStringLiteral(", Personal Library");
    }
    return label;
}

bool tableSelectionApplies(const std::optional<std::string>& id, const QString& layout,
                           const std::vector<LibraryBrowseRow>& rows) {
    if (layout != QLatin1String("Table")) {
        return false;
    }
    // No id stands for a cleared selection, which applies even to an empty table. An id applies
    // only while its row is in the list.
    if (!id) {
        return true;
    }
    return std::any_of(rows.begin(), rows.end(),
                       [&](const LibraryBrowseRow& row) { return row.id() == *id; });
}

} // namespace libraryBrowser
