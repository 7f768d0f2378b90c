#pragma once

#include <QLocale>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/LibraryBrowseQuery.h"
#include "library/LibraryBrowseRow.h"

// What the library browser says and shows, as plain functions of the model's values: the heading,
// the result count, the captions, the active filter summary, the list area and the empty state, and
// the shelf card's parts. Recomputed on every render; nothing here is stored.
namespace libraryBrowser {

using library::LibraryBrowseQuery;
using library::LibraryBrowseRow;

// The browse's title: "Search Results" in the search scope, else the software type's label, else the
// category path's last component, else the scope's name.
QString heading(const LibraryBrowseQuery& query);
// "1 title", "0 titles", "1,234 titles" (the locale's digit grouping).
QString resultCount(std::size_t count, const QLocale& locale = QLocale());

// Which kinds of rows the result holds.
struct RowMix {
    bool personal = false;
    bool catalog = false;
};
RowMix rowMix(const std::vector<LibraryBrowseRow>& rows);

// The sentence that explains the row order, when the browse needs one.
std::optional<QString> orderingCaption(const LibraryBrowseQuery& query, RowMix mix);

// Display labels of filter values; a value without a label is shown as it is.
QString mediaName(const std::string& media);
QString systemName(const std::string& system);
QString evidenceName(const std::string& evidence);
// The active filters' labels in order: type, media, system, evidence, then the advanced filters.
std::vector<QString> activeFilters(const LibraryBrowseQuery& query);
// The labels joined with " · ".
QString filterSummary(const std::vector<QString>& filters);

// The search text holds more than white space.
bool searchIsActive(const LibraryBrowseQuery& query);
// A search, an active filter or a category narrows the browse.
bool narrowed(const LibraryBrowseQuery& query);

// The description under the heading of the Cover Collection and Getting Started scopes.
std::optional<QString> scopeDescription(LibraryBrowseQuery::Scope scope);
// The Personal Library's caption, when the library works through the companion application.
std::optional<QString> personalCaption(LibraryBrowseQuery::Scope scope, bool isDiskCompanion);

// What fills the list area: personal rows are never hidden by a running load or a load error.
enum class ListArea { loading, loadError, table, shelf, empty };
ListArea listArea(bool loading, bool hasError, bool hasPersonalRows, bool hasRows, const QString& layout);

struct EmptyState {
    QString title;
    QString symbol;
    QString description;
    QString descriptionName; // the description's identifier, when it has one
    bool offersClearSearch = false;
};
// `catalogReleases` is the loaded catalog's release count, none while no catalog is loaded.
EmptyState emptyState(const LibraryBrowseQuery& query, std::optional<std::size_t> catalogReleases);
// What "Browse All Titles" sets: every title, no text, category or filter, sorted by title.
LibraryBrowseQuery browseAllQuery();

// The shelf's sections: personal rows and the others, each in the order of `rows`.
struct ShelfSections {
    std::vector<std::size_t> personal;
    std::vector<std::size_t> catalog;
};
ShelfSections shelfSections(const std::vector<LibraryBrowseRow>& rows);

// The shelf card's artwork: the first displayable asset of the row's first matching release, or none.
const library::SoftwareLibraryAsset* cardArtwork(const LibraryBrowseRow& row);
// The category the card's placeholder shows: the browse type of the first matching release among
// all releases of its title.
QString cardSoftwareType(const LibraryBrowseRow& row);
// The card's accessibility label: the name, ", Personal Library" for a personal row, ", " formats.
QString cardAccessibleLabel(const LibraryBrowseRow& row);
// The table's title cell label: the name, plus ", Personal Library" for a personal row.
QString tableTitleAccessibleLabel(const LibraryBrowseRow& row);

// Whether a selection the table reported a turn ago still applies: only while the table is shown and
// for an id that a current row has (a cleared selection always applies).
bool tableSelectionApplies(const std::optional<std::string>& id, const QString& layout,
                           const std::vector<LibraryBrowseRow>& rows);

} // namespace libraryBrowser
