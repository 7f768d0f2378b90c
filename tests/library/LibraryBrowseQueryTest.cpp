/*
 * Checks which titles and releases a browse query returns and in what order, then the category
 * tree and the artwork rules beside it. Most query tests build titles, either in code or from the
 * fixture catalog, set a few query fields, pass both through run and compare the joined ids of the
 * rows. One comparison of that string therefore covers membership and order together. The filter,
 * category and type rules are also called directly on single releases. Expected values for fixture
 * titles depend on the contents of the fixture catalog, so a change there can shift results in
 * several tests.
 */
#include "CatalogFixture.h"

#include "library/LibraryArtworkRules.h"
#include "library/LibraryBrowseQuery.h"
#include "library/LibraryCategory.h"
#include "library/LibraryDecodingError.h"
#include "library/LibrarySearchIndex.h"

#include <gtest/gtest.h>

using namespace library;
using Scope = LibraryBrowseQuery::Scope;
using Sort = LibraryBrowseQuery::Sort;

namespace {

// Fixed so that the expected name order does not depend on the regional settings of the machine
// running the tests.
const QLocale testLocale(QLocale::English, QLocale::UnitedStates);

// A release made in code: metadata as JSON text, an empty setup configuration.
SoftwareLibraryRelease makeRelease(const std::string& id, const std::string& titleID,
                                   const std::string& category, std::string_view metadata = "{}") {
    // Fields not set here keep their defaults. The sort tests build on that: a release has size 0
    // and no modification date until a test assigns one.
    SoftwareLibraryRelease release;
    release.id = id;
    release.titleID = titleID;
    release.name = id;
    release.category = category;
    release.mediaType = "disk";
    release.metadata = LibraryJSON::parse(metadata);
    release.setup.configuration = LibraryJSON::makeObject({});
    return release;
}

// The title id is given separately from the titleID inside each release, and this helper does not
// compare the two.
SoftwareLibraryTitle makeTitle(const std::string& id, const std::string& name,
                               std::vector<SoftwareLibraryRelease> releases) {
    return SoftwareLibraryTitle(id, name, "suggested", std::move(releases));
}

// The fixture's project-owned release under another title, with a Getting Started rank (none
// when 0) and other browse categories.
SoftwareLibraryRelease ownedRelease(const std::string& id, int rank,
                                    const std::vector<std::string>& categories = {"Games", "Demos"}) {
    using fixture::withMember;
    // The JSON is rebuilt from the inside out: first the owned_game object, then the metadata
    // holding it, then the release. The new id goes in at both ends, as release_id inside
    // owned_game and as id of the release, so the two agree.
    const LibraryJSON release = fixture::releaseValue("rel-star-1");
    LibraryJSON game =
        withMember(release["metadata"]["owned_game"], "release_id", LibraryJSON::makeString(id));
    // Rank 0 removes the member instead of storing a zero, which makes the release truly unranked.
    game = rank ? withMember(game, "getting_started_rank", LibraryJSON::makeNumber(rank, rank))
                : fixture::withoutMember(game, "getting_started_rank");
    LibraryJSON::Array names;
    for (const std::string& category : categories)
        names.push_back(LibraryJSON::makeString(category));
    game = withMember(game, "browse_categories", LibraryJSON::makeArray(std::move(names)));
    // Reads the first category without a check, so callers must pass at least one. The first name
    // given is also the primary category.
    game = withMember(game, "primary_browse_category", LibraryJSON::makeString(categories[0]));
    return fixture::decodeRelease(withMember(withMember(release, "id", LibraryJSON::makeString(id)),
                                             "metadata",
                                             withMember(release["metadata"], "owned_game", game)));
}

// Joins the row ids with single spaces in row order; no rows give an empty string. The result is
// readable only while ids contain no spaces.
std::string ids(const std::vector<LibraryBrowseRow>& rows) {
    std::string text;
    for (const auto& row : rows)
        text += (text.empty() ? "" : " ") + row.id();
    return text;
}

// Favorites are title ids while installed holds release ids; mixing them up would match nothing.
// Both are empty unless a test needs them.
std::vector<LibraryBrowseRow> run(const LibraryBrowseQuery& query,
                                  const std::vector<SoftwareLibraryTitle>& titles,
                                  const std::set<std::string>& favorites = {},
                                  const std::set<std::string>& installed = {}) {
    return query.apply(titles, favorites, installed, testLocale);
}

// Leaves the other fields at their defaults. A test on plain releases must choose a scope, because
// the default scope lists only Getting Started entries.
LibraryBrowseQuery queryOf(Scope scope) {
    LibraryBrowseQuery query;
    query.scope = scope;
    return query;
}

} // namespace

// Covers the encoded form of a query. The two text searches pin the stored spelling, which a round
// trip alone would not notice if encoder and decoder changed together.
TEST(LibraryBrowseQuery, DefaultsAndCodableForm) {
    const LibraryBrowseQuery query;
    EXPECT_EQ(query.scope, Scope::started);
    EXPECT_EQ(query.sort, Sort::title);
    EXPECT_TRUE(query.text.empty() && query.category.empty() && query.displayFeature.empty());
    LibraryBrowseQuery changed;
    changed.scope = Scope::search;
    changed.text = "pin ball";
    changed.sort = Sort::modified;
    changed.hardware = "joystick";
    const std::string text = changed.encode();
    EXPECT_NE(text.find("\"scope\":\"search\""), std::string::npos);
    EXPECT_NE(text.find("\"sort\":\"Last Modified\""), std::string::npos);
    EXPECT_EQ(LibraryBrowseQuery::decode(text), changed);
    const LibraryJSON encoded = LibraryJSON::parse(text);
    // A missing member is an error, even one that is empty in the encoded query; it is not filled
    // with a default.
    EXPECT_THROW(LibraryBrowseQuery::decode(fixture::withoutMember(encoded, "displayFeature").dump()),
                 LibraryDecodingError);
    // The stored value of a sort is its label, such as "Last Modified", so the enumerator's name
    // "title" is refused.
    EXPECT_THROW(LibraryBrowseQuery::decode(
                     fixture::withMember(encoded, "sort", LibraryJSON::makeString("title")).dump()),
                 LibraryDecodingError);
    // A new scope changes this count and also needs its own entry in the table of
    // ScopesGateTitlesAndReleases.
    EXPECT_EQ(LibraryBrowseQuery::allScopes().size(), 7u);
    EXPECT_EQ(LibraryBrowseQuery::rawValue(Sort::size), "Download Size");
}

// Four rules in one list. The personal title leads although "Zebra" is last by name. Case is
// ignored, since by character code "Game" would precede "apple". Digits compare as numbers, so 2
// comes before 10. Equal names fall back to the id.
TEST(LibraryBrowseQuery, RowOrderRules) {
    const auto personal =
        makeTitle("personal:1:title:z", "Zebra",
                  {makeRelease("p", "personal:1:title:z", "Games", R"({"personal":true})")});
    const auto game2 = makeTitle("g2", "Game 2", {makeRelease("r2", "g2", "Games/Arcade")});
    const auto game10 = makeTitle("g10", "Game 10", {makeRelease("r10", "g10", "Games/Arcade")});
    const auto apple = makeTitle("apple", "apple", {makeRelease("ra", "apple", "Games/Arcade")});
    const auto twinB = makeTitle("twin-b", "Twin", {makeRelease("rtb", "twin-b", "Games/Arcade")});
    const auto twinA = makeTitle("twin-a", "Twin", {makeRelease("rta", "twin-a", "Games/Arcade")});
    // The twins go in as b then a, so a sort that merely kept the input order of equal names would
    // fail.
    const std::vector titles = {twinB, game10, personal, game2, apple, twinA};
    EXPECT_EQ(ids(run(queryOf(Scope::all), titles)), "personal:1:title:z apple g2 g10 twin-a twin-b");
}

// The unranked title has both the largest size and the earliest name, yet must come last in the
// started scope. That shows the rank is compared before either of them.
TEST(LibraryBrowseQuery, StartedScopeRanksBeforeTheChosenSort) {
    // The getting_started flag admits a release to the started scope without giving it a rank. The
    // title "off" has neither flag nor rank and is left out.
    auto unranked = makeRelease("plain", "plain", "Games/Arcade", R"({"getting_started":true})");
    unranked.byteSize = 1'000'000'000;
    const std::vector titles = {makeTitle("plain", "Aardvark", {unranked}),
                                makeTitle("second", "Beta", {ownedRelease("second", 2)}),
                                makeTitle("first", "Zulu", {ownedRelease("first", 1)}),
                                makeTitle("off", "Off", {makeRelease("off-r", "off", "Games")})};
    auto query = queryOf(Scope::started);
    query.sort = Sort::size;
    EXPECT_EQ(ids(run(query, titles)), "first second plain");
    // Outside the started scope the rank plays no part: by size, then name.
    query.scope = Scope::all;
    // The two owned releases come from the same fixture release and tie on size, so "Beta"
    // precedes "Zulu". "Zulu" still precedes "Off" because "off" has size 0.
    EXPECT_EQ(ids(run(query, titles)), "plain second first off");
}

// The curated releases are the smallest, with 10 and 20 bytes against 900 and 100. A plain size
// sort puts them last, so any move to the front comes from the curated rule.
TEST(LibraryBrowseQuery, CuratedRowsFirstUnderACategoryOrTypeFilter) {
    auto big = makeRelease("big", "big", "Games/Arcade");
    big.byteSize = 900;
    auto small = makeRelease("small", "small", "Games/Arcade");
    small.byteSize = 100;
    auto curatedSmall = makeRelease("cs", "cs", "Games/Arcade", R"({"category_featured":true})");
    curatedSmall.byteSize = 10;
    auto curatedBig = makeRelease("cb", "cb", "Games/Arcade", R"({"category_featured":true})");
    curatedBig.byteSize = 20;
    const std::vector titles = {makeTitle("big", "Big", {big}), makeTitle("small", "Small", {small}),
                                makeTitle("cs", "Curated A", {curatedSmall}),
                                makeTitle("cb", "Curated B", {curatedBig})};
    auto query = queryOf(Scope::all);
    query.sort = Sort::size;
    EXPECT_EQ(ids(run(query, titles)), "big small cb cs");
    // With the filter on, cs (10 bytes) precedes cb (20 bytes) because "Curated A" sorts before
    // "Curated B". The remaining rows still follow the size sort.
    query.category = "Games";
    // Curated first; two curated rows by name, whatever the sort.
    EXPECT_EQ(ids(run(query, titles)), "cs cb big small");
    // Cleared so that the next check shows the type filter alone is enough to bring curated rows
    // forward.
    query.category.clear();
    query.softwareType = "Games";
    EXPECT_EQ(ids(run(query, titles)), "cs cb big small");
}

// The names run A, B, C against the dates, so newest first cannot be confused with name order. A
// release without a date goes to the end.
TEST(LibraryBrowseQuery, ModifiedAndSizeSorts) {
    auto old = makeRelease("old", "old", "Games");
    old.modifiedAt = "1999-01-01";
    auto newer = makeRelease("new", "new", "Games");
    newer.modifiedAt = "2001-05-05";
    auto undated = makeRelease("undated", "undated", "Games");
    const std::vector titles = {makeTitle("undated", "A undated", {undated}),
                                makeTitle("old", "B old", {old}), makeTitle("new", "C new", {newer})};
    auto query = queryOf(Scope::all);
    query.sort = Sort::modified;
    EXPECT_EQ(ids(run(query, titles)), "new old undated");
    query.sort = Sort::size; // all sizes 0: names, then ids
    EXPECT_EQ(ids(run(query, titles)), "undated old new");
}

// Runs the same catalog, favorites and installed set through each scope, so the table differs only
// in what the scope itself lets through.
TEST(LibraryBrowseQuery, ScopesGateTitlesAndReleases) {
    const auto catalog = fixture::catalog();
    const std::string personal = "personal:5f0c3a9e-0000-4000-8000-000000000001:title:blank";
    const std::set<std::string> favorites = {personal, "archive.cafe"};
    // The personal release is in the installed set too, yet the installed scope below does not
    // list its title.
    const std::set<std::string> installed = {"rel-pin-cas", "rel-nitros-hd",
                                             "personal:5f0c3a9e-0000-4000-8000-000000000001:release:blank"};
    const std::pair<Scope, const char*> cases[] = {
        {Scope::all, "personal archive.cafe archive.nitros9 archive.pinball yarrowplus.star-hopper"},
        {Scope::search, "personal archive.cafe archive.nitros9 archive.pinball yarrowplus.star-hopper"},
        {Scope::personal, "personal"},
        {Scope::favorites, "personal archive.cafe"},
        {Scope::installed, "archive.nitros9 archive.pinball"},
        // The ranked project-owned title comes before the unranked one.
        {Scope::started, "yarrowplus.star-hopper archive.pinball"},
        {Scope::showcase, "archive.pinball"},
    };
    for (const auto& [scope, expected] : cases) {
        // The long personal id is shortened to "personal" before comparing, which keeps the table
        // readable. Only the first occurrence is replaced, enough because a title gives at most
        // one row here.
        std::string text = ids(run(queryOf(scope), catalog.titles, favorites, installed));
        if (auto at = text.find(personal); at != std::string::npos)
            text.replace(at, personal.size(), "personal");
        EXPECT_EQ(text, expected) << LibraryBrowseQuery::rawValue(scope);
    }
    // Installed keeps only the installed releases of a title.
    const auto rows = run(queryOf(Scope::installed), catalog.titles, {}, installed);
    // Stops the test here on a wrong count, since the next lines index rows[1].
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].matchingReleases().size(), 1u);
    EXPECT_EQ(rows[1].matchingReleases()[0]->id, "rel-pin-cas");
    // A favorite whose releases all fail the filters gives no row.
    auto filtered = queryOf(Scope::favorites);
    // Neither favorite has a cassette release. The pinball title has one but is not a favorite, so
    // the filter must not bring it in.
    filtered.media = "cassette";
    EXPECT_TRUE(run(filtered, catalog.titles, favorites).empty());
    // The default query on a catalog without Getting Started entries lists nothing.
    EXPECT_TRUE(run(LibraryBrowseQuery(), {makeTitle("x", "X", {makeRelease("x", "x", "Games")})}).empty());
}

// The text is split at white space, and each token must be found, in either order. Tokens narrow
// the releases as well as the titles: "sg-8" leaves 2 of the 3 pinball releases, while a word from
// the title name keeps all 3. "pinball cafe" finds nothing because no single title has both words.
TEST(LibraryBrowseQuery, SearchTokensIgnoreCaseAndDiacritics) {
    const auto catalog = fixture::catalog();
    auto query = queryOf(Scope::search);
    struct Case {
        const char* text;
        const char* rows;
        std::size_t firstRowReleases;
    };
    const Case cases[] = {
        {"sg-8 PINBALL", "archive.pinball", 2}, // disk and tape carry SG-8
        {"PINBALL sg-8", "archive.pinball", 2},
        {"cafe", "archive.cafe", 1},
        {"CAFÉ musiq", "archive.cafe", 1},
        {"deluxe", "archive.pinball", 3},           // title name only: every release
        {"lipper", "archive.pinball", 1},           // inside a media tag
        {"ada quill", "yarrowplus.star-hopper", 1}, // project author
        {"pinball cafe", "", 0},
    };
    // The same answers with the texts folded once per catalog (a copy of the titles shares them).
    const LibrarySearchIndex index(catalog.titles);
    const auto titles = catalog.titles;
    for (const auto& c : cases) {
        query.text = c.text;
        const auto rows = run(query, catalog.titles);
        EXPECT_EQ(ids(rows), c.rows) << c.text;
        if (!rows.empty()) {
            EXPECT_EQ(rows[0].matchingReleases().size(), c.firstRowReleases) << c.text;
        }
        // The overload with an index must give the same rows as the one without, so each case goes
        // through both.
        const auto indexed =
            query.apply(titles, {}, {}, index, QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_EQ(ids(indexed), c.rows) << c.text;
    }
    // White space alone yields no tokens, so the search scope lists the whole catalog instead of
    // nothing.
    query.text = "  \n\t ";
    EXPECT_EQ(run(query, catalog.titles).size(), catalog.titles.size());
    EXPECT_TRUE(
        query.matches(catalog.titles[0].releases()[2], "Pinball Deluxe", catalog.titles[0].releases()));
}

// A category matches whole path parts from the start: "Games" covers "Games/Arcade" but not "Games
// Extra/Arcade", and "Games/Arc" is not enough for "Games/Arcade". Case counts, and an empty
// category matches. A release that is not project-owned can match through either its path or its
// browse categories.
TEST(LibraryBrowseQuery, CategoryTest) {
    const auto owned = ownedRelease("o", 0, {"Games"});
    const auto arcade = makeRelease("a", "a", "Games/Arcade");
    const auto extra = makeRelease("e", "e", "Games Extra/Arcade");
    const auto browse = makeRelease("b", "b", "Misc", R"({"browse_categories":["Games"]})");
    // The table points at the releases above, which must therefore stay in scope until the loop
    // ends.
    const std::tuple<const char*, const SoftwareLibraryRelease*, bool> cases[] = {
        {"", &extra, true},
        {"Games", &arcade, true},
        {"Games/Arcade", &arcade, true},
        {"Games/Arc", &arcade, false},
        {"Games", &extra, false},
        {"Games", &browse, true},
        {"Misc", &browse, true},
        {"games", &arcade, false},
        {"Games", &owned, true},
        // A project-owned release matches its browse categories only, not its category path.
        {"Games/Exclusives", &owned, false},
        {"Demos", &owned, false},
    };
    for (const auto& [category, release, expected] : cases)
        EXPECT_EQ(LibraryBrowseQuery::matchesCategory(category, *release), expected)
            << category << " " << release->id;
}

// The type comes from the category path unless a primary browse category is present; even an empty
// one is used, giving "". A path without a known type borrows from the related releases if they
// agree on one: Misc beside Games/Arcade becomes "Games", but adding Music makes it ambiguous and
// gives "Other".
TEST(LibraryBrowseQuery, SoftwareTypes) {
    const auto misc = makeRelease("m", "t", "Misc");
    const auto arcade = makeRelease("a", "t", "Games/Arcade");
    const auto music = makeRelease("u", "t", "Music");
    const std::tuple<SoftwareLibraryRelease, std::vector<SoftwareLibraryRelease>, const char*> cases[] = {
        {makeRelease("1", "t", "Disks/NitrOS-9 V3.3"), {}, "Operating Systems"},
        {makeRelease("2", "t", "Operating Systems/NitrOS-9"), {}, "Operating Systems"},
        {makeRelease("3", "t", "Collections/OS-9 L2 Utilities/Games"), {}, "Games"},
        {makeRelease("4", "t", "Media/Blank disks"), {}, "Blank Media"},
        {makeRelease("5", "t", "Media/Empty Hard Disk"), {}, "Blank Media"},
        {misc, {misc, arcade}, "Games"},
        {misc, {misc, arcade, music}, "Other"},
        {misc, {misc}, "Other"},
        {makeRelease("6", "t", "Games", R"({"primary_browse_category":""})"), {}, ""},
        {makeRelease("7", "t", "Games", R"({"primary_browse_category":"Music"})"), {}, "Music"},
    };
    for (const auto& [release, related, expected] : cases)
        EXPECT_EQ(LibraryBrowseQuery::type(release, related), expected) << release.category;

    // With browse categories, the type filter tests only them.
    const auto tagged = makeRelease("tagged", "t", "Games/Arcade", R"({"browse_categories":["Music"]})");
    EXPECT_EQ(LibraryBrowseQuery::types(tagged, {}), std::vector<std::string>{"Music"});
    auto query = queryOf(Scope::all);
    query.softwareType = "Games";
    EXPECT_FALSE(query.matchesFilters(tagged, {}));
    query.softwareType = "Music";
    EXPECT_TRUE(query.matchesFilters(tagged, {}));
}

// Labels come out in a fixed order: environment, processor, hardware, display. The use of the
// hardware is joined to the hardware label and is not a label of its own.
TEST(LibraryBrowseQuery, AdvancedFiltersAndTheirLabels) {
    LibraryBrowseQuery query;
    query.environment = "disk-basic";
    query.processor = "either";
    query.hardware = "joystick";
    query.hardwareUse = "optional";
    EXPECT_EQ(query.additionalFilterLabels(),
              (std::vector<std::string>{"Disk BASIC", "Supports 6809 and 6309", "Joystick \u2014 Optional"}));
    const auto pinball = fixture::release("rel-pin-disk");
    EXPECT_TRUE(query.matchesFilters(pinball, {}));
    // The same release passes with "optional" and fails with "required", so the hardware use must
    // equal the one recorded for the joystick.
    query.hardwareUse = "required";
    EXPECT_FALSE(query.matchesFilters(pinball, {}));
    // A use without a known label is shown as written instead of being dropped.
    query.hardwareUse = "sometimes";
    query.displayFeature = "SG-8";
    EXPECT_EQ(query.additionalFilterLabels(),
              (std::vector<std::string>{"Disk BASIC", "Supports 6809 and 6309", "Joystick \u2014 sometimes",
                                        "Semigraphics-8"}));
    LibraryBrowseQuery loose;
    loose.hardwareUse = "required"; // without hardware: no filter, no chip
    loose.hardware.clear();
    EXPECT_TRUE(loose.additionalFilterLabels().empty());
    EXPECT_TRUE(loose.matchesHardware(fixture::release("rel-pin-rom")));
    loose.hardware = "speech-sound"; // a boolean member is no support entry
    EXPECT_FALSE(loose.matchesHardware(pinball));
    loose.hardware = "floppy-drive"; // filters, but has no label
    EXPECT_TRUE(loose.additionalFilterLabels().empty());
    EXPECT_FALSE(loose.matchesHardware(pinball));

    LibraryBrowseQuery display;
    // "semigraphics" stands for the whole family and accepts a release that carries SG-8. A
    // specific mode such as SG-24 must be present itself.
    display.displayFeature = "semigraphics";
    EXPECT_TRUE(display.matchesDisplay(pinball));
    EXPECT_FALSE(display.matchesDisplay(fixture::release("rel-pin-rom")));
    display.displayFeature = "SG-24";
    EXPECT_FALSE(display.matchesDisplay(pinball));

    LibraryBrowseQuery evidence;
    // The evidence values are not exclusive: the disk release passes both "checked" and "notes".
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"checked", "rel-pin-disk", true}, {"checked", "rel-pin-cas", false}, {"manual", "rel-pin-cas", true},
        {"notes", "rel-pin-disk", true},   {"notes", "rel-pin-rom", false},   {"other", "rel-pin-rom", true},
    };
    for (const auto& [value, id, expected] : cases) {
        evidence.evidence = value;
        EXPECT_EQ(evidence.matchesFilters(fixture::release(id), {}), expected) << value << " " << id;
    }
}

TEST(LibraryBrowseQuery, RowProperties) {
    const auto catalog = fixture::catalog();
    const auto rows = run(queryOf(Scope::all), catalog.titles);
    // Fourth row by the order rules: the personal title first, then the archive titles by name.
    // The id check below guards this position.
    const auto& pinball = rows[3];
    ASSERT_EQ(pinball.id(), "archive.pinball");
    // Each medium is listed once in alphabetical order, not in the order of the releases, where
    // the disk comes first.
    EXPECT_EQ(pinball.formats(), "Cartridge, Cassette, Disk");
    EXPECT_EQ(pinball.largestByteSize(), 161280);
    EXPECT_FALSE(pinball.size().empty());
    EXPECT_TRUE(pinball.categoryFeatured());
    EXPECT_TRUE(rows[0].isPersonal());
    EXPECT_FALSE(pinball.isPersonal());
    // Rows keep their releases valid after the catalog is gone.
    const auto kept = run(queryOf(Scope::all), fixture::catalog().titles);
    EXPECT_EQ(kept[3].matchingReleases()[0]->id, "rel-pin-disk");
}

TEST(LibraryCategory, TreeOfCategoryPaths) {
    // Prints a tree one node per line as id|name, indented two spaces per level, with a slash
    // after nodes that have children. It uses its own stack and pushes siblings in reverse, so the
    // first one is popped first and the output keeps tree order.
    auto describe = [](const std::vector<LibraryCategory>& nodes) {
        std::string text;
        std::vector<std::pair<const LibraryCategory*, int>> stack;
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            stack.emplace_back(&*it, 0);
        while (!stack.empty()) {
            auto [node, depth] = stack.back();
            stack.pop_back();
            text += std::string(depth * 2, ' ') + node->id() + "|" + node->name() +
                    (node->children() ? "/" : "") + "\n";
            if (node->children())
                for (auto it = node->children()->rbegin(); it != node->children()->rend(); ++it)
                    stack.emplace_back(&*it, depth + 1);
        }
        return text;
    };
    EXPECT_EQ(describe(LibraryCategory::tree({"Games/Arcade", "Utilities"}, "")),
              "Games|Games/\n  Games/Arcade|Arcade\nUtilities|Utilities\n");
    // "Games" is listed last and is also implied by two deeper paths, but gives one node. Siblings
    // are sorted at both levels.
    EXPECT_EQ(describe(LibraryCategory::tree({"Games/Puzzle", "Applications", "Games/Arcade", "Games"}, "")),
              "Applications|Applications\nGames|Games/\n  Games/Arcade|Arcade\n  Games/Puzzle|Puzzle\n");
    // Sorted by character code, so "B" precedes "a", unlike the names of rows. A trailing slash is
    // dropped, and a lone slash gives no node.
    EXPECT_EQ(describe(LibraryCategory::tree({"b", "B", "a/", "/"}, "")), "B|B\na|a\nb|b\n");
    // Only paths below the prefix are kept, so "Music" goes. Names are shortened to one part, but
    // ids keep the full path, prefix included.
    EXPECT_EQ(describe(LibraryCategory::tree({"Games/Arcade/Pin", "Music"}, "Games/")),
              "Games/Arcade|Arcade/\n  Games/Arcade/Pin|Pin\n");
    EXPECT_TRUE(LibraryCategory::tree({}, "").empty());

    // A path thousands of levels deep builds, copies and goes away without recursion.
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "a/";
    auto tree = LibraryCategory::tree({deep}, "");
    ASSERT_EQ(tree.size(), 1u);
    // The original is cleared before the walk, so the copy has to hold its nodes without help from
    // it.
    auto copy = tree;
    tree.clear();
    std::size_t depth = 0;
    // Follows the first child down to a node whose children are null, counting one level per node:
    // 20000 repeats of "a/" must give 20000.
    for (const LibraryCategory* node = &copy[0]; node;
         node = node->children() ? &node->children()->front() : nullptr)
        ++depth;
    EXPECT_EQ(depth, 20000u);
}

// The scheme, host and file extension ignore case, folders below the base are allowed, and port
// 443 counts as the default for https. The refused entries each break one rule, such as another
// port, user information, a query, a fragment, dot segments or an encoded backslash (%5C).
TEST(LibraryArtworkRules, AcceptedThumbnailURLs) {
    const std::string base = "https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/Thumbnails/";
    const std::pair<std::string, bool> cases[] = {
        {base + "a.png", true},
        {base + "Exclusives/a.PNG", true},
        {"HTTPS://DOWNLOADS.YARROWPLUS.NET/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", true},
        {"https://downloads.yarrowplus.net:443/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", true},
        {"http://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", false},
        {"https://downloads.yarrowplus.net:8443/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", false},
        {"https://u:p@downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", false},
        {"https://example.org/dl/software/RiDoZuzizav/Artwork/Thumbnails/a.png", false},
        {"https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Artwork/a.png", false},
        {base + "a.jpg", false},
        {base + "a.png?x=1", false},
        {base + "a.png#f", false},
        {base + "../../../x.png", false},
        {base + "x/./a.png", false},
        {base + "a%5Cb.png", false},
    };
    for (const auto& [url, expected] : cases)
        EXPECT_EQ(artwork_rules::accepts(QUrl(QString::fromStdString(url)), library::defaultDownloadHost),
                  expected)
            << url;
}

// Starts from an accepted asset and changes one property at a time. The changes to "changed" add
// up, so each check depends on the steps before it and their order matters.
TEST(LibraryArtworkRules, DisplayableThumbnailsAndCacheKeys) {
    const auto pinball = fixture::release("rel-pin-disk");
    auto asset = pinball.assets[0];
    EXPECT_TRUE(artwork_rules::canDisplay(asset, library::defaultDownloadHost));
    EXPECT_EQ(artwork_rules::cacheKey(asset),
              "e3d9d7a349740f6de59988bd858f9fb812fec37fed34d9875c3b6a4116e147fe");
    auto changed = asset;
    // One byte over 2 MiB (2 * 1,048,576 + 1), the limit for a thumbnail that is not personal.
    changed.thumbnailByteSize = 2'097'153;
    EXPECT_FALSE(artwork_rules::canDisplay(changed, library::defaultDownloadHost));
    changed.matchStatus = "personal";
    EXPECT_TRUE(artwork_rules::canDisplay(
        changed, library::defaultDownloadHost)); // a personal thumbnail may have up to 8 MiB
    // Once the asset is personal, a local file URL is accepted in place of one on the download
    // host.
    changed.thumbnailURL = QUrl::fromLocalFile("/home/u/Personal Library/a.png");
    EXPECT_TRUE(artwork_rules::canDisplay(changed, library::defaultDownloadHost));
    // A SHA-256 in hex has 64 digits; this one is a digit short.
    changed.thumbnailSHA256 = std::string(63, 'a');
    EXPECT_FALSE(artwork_rules::canDisplay(changed, library::defaultDownloadHost));
    // Taken from the untouched asset, not from "changed". Without URL and hash it cannot be
    // displayed, yet it still gets a cache key, different from the first.
    auto unverified = asset;
    unverified.thumbnailURL.reset();
    unverified.thumbnailSHA256.reset();
    EXPECT_FALSE(artwork_rules::canDisplay(unverified, library::defaultDownloadHost));
    EXPECT_EQ(artwork_rules::cacheKey(unverified),
              "dbb830a28c2d8b5ad9dc97256e4f91cfefb943e04453073bed52f033815b04d5");
}
