/*
 * Checks the functions that turn a browse query and a few facts about the rows into the browser's
 * headings, captions, filter labels, empty states and choice of list area. No widget or model is
 * needed: the tests pass plain values in and compare what comes back. Many of them walk a table of
 * cases, where the combinations show which rule wins when several could apply. The tests share
 * nothing but the query() helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "ui/Library/Browser/LibraryBrowserPresenter.h"

using namespace libraryBrowser;
using Scope = library::LibraryBrowseQuery::Scope;
using Sort = library::LibraryBrowseQuery::Sort;

namespace {

// Sets the four fields the tests vary most and leaves the rest, such as text and media, at their
// defaults; a test that needs those sets them on the returned copy. An empty category or type
// means the query is not narrowed by it.
library::LibraryBrowseQuery query(Scope scope, std::string category = {}, std::string type = {},
                                  Sort sort = Sort::title) {
    library::LibraryBrowseQuery q;
    q.scope = scope;
    q.category = std::move(category);
    q.softwareType = std::move(type);
    q.sort = sort;
    return q;
}

} // namespace

TEST(LibraryBrowserPresenter, HeadingNamesTheBrowse) {
    struct Case {
        library::LibraryBrowseQuery query;
        const char* heading;
    };
    // The cases fix an order of precedence. The search scope wins even with a category and a type
    // set. Otherwise a category or type names the browse, also within Favorites, and the scope's
    // own name appears when both are empty. A category path shows its last part, so
    // "Games/Arcade/Space" reads "Space", and the type "Educational" is shown as "Education".
    const Case cases[] = {
        {query(Scope::all, "", "Educational"), "Education"},
        {query(Scope::all, "", "Games"), "Games"},
        {query(Scope::all, "Games/Arcade/Space"), "Space"},
        {query(Scope::favorites, "Music"), "Music"},
        {query(Scope::search, "Games/Arcade", "Educational"), "Search Results"},
        {query(Scope::search), "Search Results"},
        {query(Scope::showcase), "Cover Collection"},
        {query(Scope::started), "Getting Started"},
        {query(Scope::all), "All Software"},
        {query(Scope::favorites), "Favorites"},
        {query(Scope::installed), "Installed"},
        {query(Scope::personal), "Personal Library"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(heading(c.query), QString::fromUtf8(c.heading));
    }
}

TEST(LibraryBrowserPresenter, CountSaysTitleForOneAndTitlesOtherwiseWithGrouping) {
    // The locale is passed explicitly so that the comma in "5,000" does not depend on the settings
    // of the machine running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(resultCount(1, english), "1 title");
    EXPECT_EQ(resultCount(0, english), "0 titles");
    EXPECT_EQ(resultCount(2, english), "2 titles");
    EXPECT_EQ(resultCount(5000, english), "5,000 titles");
}

TEST(LibraryBrowserPresenter, OrderingCaptionsFollowTheRowMixTheNarrowingAndTheSort) {
    const QString personalNarrowed =
        "Personal titles appear first, alphabetically. Catalog titles follow, with "
        "curated titles first, then the alphabetical collection.";
    const QString personalNarrowedSorted =
        "Personal titles appear first, alphabetically. Catalog titles follow, "
        "with curated titles first; the remaining titles use your selected sort.";
    const QString personalPlain =
        "Personal titles appear first, alphabetically. Catalog titles follow alphabetically.";
    const QString personalSorted =
        "Personal titles appear first, alphabetically. Catalog titles follow using your selected sort.";
    const QString curated =
        "Curated titles appear first, alphabetically, followed by the alphabetical collection.";
    const QString curatedSorted =
        "Curated titles appear first, alphabetically; the remaining titles use your selected sort.";
    // The members are positional: whether there are personal rows comes first, then whether there
    // are catalog rows.
    const RowMix both{true, true};
    const RowMix personalOnly{true, false};
    const RowMix catalogOnly{false, true};
    struct Case {
        library::LibraryBrowseQuery query;
        RowMix mix;
        // No value means that no caption is shown at all, which differs from an empty caption.
        std::optional<QString> caption;
    };
    // Three questions decide the caption. Which rows are there: a personal-only or empty list has
    // none. Is the query narrowed by category or type: only then are curated titles mentioned, and
    // a catalog-only list without narrowing has no caption. Is the sort other than by title: then
    // the ending speaks of the selected sort. For example, Games sorted by size with both kinds of
    // row gives personalNarrowedSorted. The started scope has no caption whatever the rest says.
    const Case cases[] = {
        {query(Scope::all, "Games"), both, personalNarrowed},
        {query(Scope::all, "", "Games"), both, personalNarrowed},
        {query(Scope::all, "Games", "", Sort::size), both, personalNarrowedSorted},
        {query(Scope::all), both, personalPlain},
        {query(Scope::favorites, "", "", Sort::modified), both, personalSorted},
        {query(Scope::all, "Games"), catalogOnly, curated},
        {query(Scope::all, "", "Music", Sort::modified), catalogOnly, curatedSorted},
        {query(Scope::all), catalogOnly, std::nullopt},
        {query(Scope::all, "Games"), personalOnly, std::nullopt},
        {query(Scope::all, "", "", Sort::size), personalOnly, std::nullopt},
        {query(Scope::started), both, std::nullopt},
        {query(Scope::started, "Games"), catalogOnly, std::nullopt},
        {query(Scope::all, "Games"), RowMix{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The heading labels a failing case. Several cases share one, such as "Games", so the
        // printed captions are needed to tell them apart.
        EXPECT_EQ(orderingCaption(c.query, c.mix), c.caption) << heading(c.query).toStdString();
    }
}

TEST(LibraryBrowserPresenter, ActiveFiltersAreLabelledInOrder) {
    // The category is set as well, to show that it adds no label of its own among the filters.
    library::LibraryBrowseQuery q = query(Scope::all, "Games/Arcade", "Educational");
    q.media = "sdc";
    q.system = "coco1/2";
    q.evidence = "notes";
    q.environment = "os9";
    q.hardware = "joystick";
    q.hardwareUse = "required";
    // Labels come in a fixed order: type, media, system, evidence, environment, hardware. The
    // hardware and its use share one label, so the seven filter fields set here give six labels.
    EXPECT_EQ(activeFilters(q), (std::vector<QString>{"Education", "SDC SD card", "Color Computer 1/2",
                                                      "Has compatibility notes", "OS-9 / NitrOS-9",
                                                      "Joystick \u2014 Required"}));
    // Six labels need five separators between them, with none at either end.
    EXPECT_EQ(filterSummary(activeFilters(q)).count(QStringLiteral(" \u00B7 ")), 5);

    // A media value without a known name is shown as it stands instead of being dropped, so the
    // user can still see which filter is on.
    library::LibraryBrowseQuery unknown = query(Scope::all);
    unknown.media = "wafer";
    unknown.system = "coco3";
    unknown.evidence = "checked";
    EXPECT_EQ(activeFilters(unknown),
              (std::vector<QString>{"wafer", "Color Computer 3", "Yarrow Rozo spot-checked"}));
    // The system has two spellings, "coco1/2" and "coco1-2", and both must give the same name.
    EXPECT_EQ(systemName("coco1-2"), "Color Computer 1/2");
    EXPECT_EQ(systemName("unknown"), "Not specified");
    EXPECT_EQ(evidenceName("manual"), "Manual setup");
    // The category is the heading's business, not a filter.
    EXPECT_TRUE(activeFilters(query(Scope::all, "Games")).empty());
}

TEST(LibraryBrowserPresenter, EmptyStateQuotesTheSearchAsTypedAndOffersTheRightButtons) {
    library::LibraryBrowseQuery search = query(Scope::search);
    // The outer spaces are deliberate: the description must quote them untrimmed.
    search.text = "  zork ";
    const EmptyState searching = emptyState(search, std::size_t{12});
    EXPECT_EQ(searching.title, "No matching titles");
    EXPECT_EQ(searching.symbol, "books.vertical");
    EXPECT_EQ(searching.description,
              QString::fromUtf8("No titles match \u201C  zork \u201D in this selection. "
                                "Clear the search or adjust your filters."));
    EXPECT_TRUE(searching.offersClearSearch);

    // Text of nothing but spaces does not count as a search, so there is nothing to quote and no
    // button to clear it.
    library::LibraryBrowseQuery blank = query(Scope::all);
    blank.text = "   ";
    EXPECT_FALSE(searchIsActive(blank));
    EXPECT_FALSE(emptyState(blank, std::size_t{12}).offersClearSearch);
    EXPECT_EQ(emptyState(blank, std::size_t{12}).description, "Try a different search, category, or filter.");

    struct Case {
        library::LibraryBrowseQuery query;
        // The number of releases in the whole catalog, not in the result. Zero means an empty
        // catalog; no value gives the general advice instead of claiming that the catalog is
        // empty.
        std::optional<std::size_t> releases;
        const char* title;
        const char* symbol;
        const char* description;
        const char* name;
    };
    library::LibraryBrowseQuery favoritesFiltered = query(Scope::favorites);
    favoritesFiltered.media = "disk";
    // Title and symbol follow the scope, the description follows the cause. Favorites with a media
    // filter keeps the heart but reports no matches. Zero releases replaces the description for
    // the all and installed scopes, yet Installed keeps its own title. The personal scope ignores
    // the zero. The last member is filled for the empty-catalog text alone.
    const Case cases[] = {
        {query(Scope::favorites), 3, "Keep your favorites close", "heart",
         "Choose the heart beside a title to add it to your collection.", ""},
        {favoritesFiltered, 3, "No matching titles", "heart",
         "No titles match these filters. Try clearing them or choosing another category.", ""},
        {query(Scope::installed), 3, "Your software will live here", "books.vertical",
         "Choose a title and Install Only to keep a copy on this computer. Your running CoCo session will "
         "stay as "
         "it is.",
         ""},
        {query(Scope::all, "Games"), 3, "No matching titles", "books.vertical",
         "No titles match these filters. Try clearing them or choosing another category.", ""},
        {query(Scope::all), 0, "No matching titles", "books.vertical",
         "This development build has an empty catalog. Build with a prepared Software Library catalog to "
         "browse "
         "software.",
         "library-catalog-empty"},
        {query(Scope::installed), 0, "Your software will live here", "books.vertical",
         "This development build has an empty catalog. Build with a prepared Software Library catalog to "
         "browse "
         "software.",
         "library-catalog-empty"},
        {query(Scope::personal), 0, "No matching titles", "books.vertical",
         "Try a different search, category, or filter.", ""},
        {query(Scope::all), std::nullopt, "No matching titles", "books.vertical",
         "Try a different search, category, or filter.", ""},
    };
    for (const Case& c : cases) {
        const EmptyState state = emptyState(c.query, c.releases);
        EXPECT_EQ(state.title, QString::fromUtf8(c.title));
        EXPECT_EQ(state.symbol, QString::fromUtf8(c.symbol));
        EXPECT_EQ(state.description, QString::fromUtf8(c.description));
        EXPECT_EQ(state.descriptionName, QString::fromUtf8(c.name));
        // None of these cases has search text, so the button must stay away in all of them.
        EXPECT_FALSE(state.offersClearSearch);
    }
}

TEST(LibraryBrowserPresenter, BrowseAllClearsEverythingButSortsByTitle) {
    const library::LibraryBrowseQuery all = browseAllQuery();
    library::LibraryBrowseQuery expected;
    expected.scope = Scope::all;
    EXPECT_EQ(all, expected);
    // The expected query takes its sort from the default too, so the comparison alone would not
    // notice a changed default; this pins it to the title.
    EXPECT_EQ(all.sort, Sort::title);
}

TEST(LibraryBrowserPresenter, ListAreaNeverHidesPersonalRows) {
    struct Case {
        bool loading, error, personal, rows;
        const char* layout;
        ListArea area;
    };
    // Without personal rows, loading comes before an error, and an error before the rows, even
    // when catalog rows exist. With personal rows both conditions are ignored and the layout picks
    // the table or the shelf. The empty state is left for when nothing is loading, nothing failed
    // and there are no rows.
    const Case cases[] = {
        {true, false, false, false, "Shelf", ListArea::loading},
        {true, true, false, true, "Table", ListArea::loading},
        {false, true, false, true, "Shelf", ListArea::loadError},
        {true, true, true, true, "Table", ListArea::table},
        {false, true, true, true, "Shelf", ListArea::shelf},
        {false, false, false, true, "Table", ListArea::table},
        {false, false, false, true, "Shelf", ListArea::shelf},
        {false, false, false, false, "Table", ListArea::empty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listArea(c.loading, c.error, c.personal, c.rows, QString::fromLatin1(c.layout)), c.area);
    }
}

TEST(LibraryBrowserPresenter, CaptionsOfScopes) {
    EXPECT_EQ(scopeDescription(Scope::showcase), "Software with cover art, labels and screenshots.");
    EXPECT_EQ(scopeDescription(Scope::started),
              "A first selection to explore your CoCo. More guided picks will join the collection.");
    EXPECT_EQ(scopeDescription(Scope::all), std::nullopt);
    // Both conditions must hold: the personal scope and a true second argument. The next two
    // checks switch off one at a time.
    EXPECT_EQ(
        personalCaption(Scope::personal, true),
        "Add or edit personal software in Yarrow Rozo. Your disk entries are available through the local "
        "connection.");
    EXPECT_EQ(personalCaption(Scope::personal, false), std::nullopt);
    EXPECT_EQ(personalCaption(Scope::all, true), std::nullopt);
}

TEST(LibraryBrowserPresenter, ATableSelectionAppliesOnlyInTheTableAndForACurrentRow) {
    // Building the list in a lambda that is called at once lets it be const. The titles have no
    // releases, as the cases turn on the row IDs alone.
    const std::vector<LibraryBrowseRow> rows = [] {
        std::vector<LibraryBrowseRow> list;
        for (const char* id : {"a", "b"}) {
            library::SoftwareLibraryTitle title(id, id, "suggested", {});
            list.emplace_back(title, std::vector<const library::SoftwareLibraryRelease*>{});
        }
        return list;
    }();
    struct Case {
        std::optional<std::string> id;
        const char* layout;
        bool applies;
    };
    // The layout decides first: outside the table nothing applies, not even a cleared selection.
    // Within it, an ID must still be among the rows, while no ID always applies, since clearing
    // needs no row.
    const Case cases[] = {
        {std::string("a"), "Table", true},
        {std::string("gone"), "Table", false}, // removed by the last filter pass
        {std::string("a"), "Shelf", false},    // the table is being replaced
        {std::nullopt, "Table", true},         // a cleared selection
        {std::nullopt, "Shelf", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tableSelectionApplies(c.id, QString::fromLatin1(c.layout), rows), c.applies);
    }
}
