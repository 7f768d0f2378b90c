/*
 * Builds catalogs in memory, narrows them with the companion disk filters and compares what is
 * left with a full list of "title/release" names, so a lost, extra or reordered release fails. The
 * releases differ mainly in media type, title id and metadata, the inputs the filters decide on. A
 * second test converts a companion JSON value to the library's JSON value and holds it against the
 * same text parsed directly.
 */
#include "Companion/CompanionJSON.h"
#include "library/SoftwareLibraryCatalog.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using library::LibraryJSON;
using library::SoftwareLibraryCatalog;
using library::SoftwareLibraryRelease;
using library::SoftwareLibraryTitle;

namespace {

// Takes the metadata as JSON text, so a case can tell 1, 1.0 and "1" apart. The members are set
// directly, so no release decoding or its checks run.
SoftwareLibraryRelease release(const std::string& id, const std::string& titleID, const std::string& media,
                               const std::string& metadata) {
    SoftwareLibraryRelease r;
    r.id = id;
    r.titleID = titleID;
    r.mediaType = media;
    r.metadata = LibraryJSON::parse(metadata);
    return r;
}

// Keeps catalog order. A title without releases adds no name, so these lists cannot show whether
// an emptied title stayed in the catalog.
std::vector<std::string> keptIDs(const SoftwareLibraryCatalog& catalog) {
    std::vector<std::string> ids;
    for (const auto& title : catalog.titles)
        for (const auto& r : title.releases())
            ids.push_back(title.id() + "/" + r.id);
    return ids;
}

} // namespace

TEST(CompanionDiskListTest, KeepsOnlyDisksAndFiltersOwnedAndPersonalReleases) {
    SoftwareLibraryCatalog catalog;
    catalog.metadata = {{"source", "x"}};
    catalog.titles.emplace_back(
        "t1", "One", "verified",
        std::vector<SoftwareLibraryRelease>{
            release("plain", "t1", "disk", "{}"),
            release("cased", "t1", "Disk", "{}"),
            release("tape", "t1", "cassette", "{}"),
            release("schema1", "t1", "disk", R"({"owned_game":{"schema_version":1}})"),
            release("schema10", "t1", "disk", R"({"owned_game":{"schema_version":1.0}})"),
            release("schemaText", "t1", "disk", R"({"owned_game":{"schema_version":"1"}})"),
            release("schema2", "t1", "disk", R"({"owned_game":{"schema_version":2}})"),
            release("schema15", "t1", "disk", R"({"owned_game":{"schema_version":1.5}})"),
            release("ownedNull", "t1", "disk", R"({"owned_game":null})"),
            release("flagOnly", "t1", "disk", R"({"personal":true})"),
            release("bothPersonal", "personal:t1", "disk", R"({"personal":true})"),
        });
    catalog.titles.emplace_back(
        "personal:mine", "Mine", "verified",
        std::vector<SoftwareLibraryRelease>{release("p", "personal:mine", "disk", "{}")});
    catalog.titles.emplace_back("tapes", "Tapes", "verified",
                                std::vector<SoftwareLibraryRelease>{release("t", "tapes", "cassette", "{}")});

    using V = std::vector<std::string>;
    const SoftwareLibraryCatalog all = catalog.companionDisksOnly();
    // "cased" is dropped because the media type must be exactly "disk" in lower case. Metadata
    // plays no part here, so even schema version 2 stays.
    EXPECT_EQ(keptIDs(all),
              (V{"t1/plain", "t1/schema1", "t1/schema10", "t1/schemaText", "t1/schema2", "t1/schema15",
                 "t1/ownedNull", "t1/flagOnly", "t1/bothPersonal", "personal:mine/p"}));
    EXPECT_EQ(all.metadata, catalog.metadata);
    // Now an owned_game record needs the number 1 as its schema version: 1.0 passes, while "1", 2
    // and 1.5 do not. A null record counts as none, so ownedNull stays.
    EXPECT_EQ(keptIDs(catalog.companionDisks(true, true, false)),
              (V{"t1/plain", "t1/schema1", "t1/schema10", "t1/ownedNull", "t1/flagOnly", "t1/bothPersonal",
                 "personal:mine/p"}));
    // The personal flag alone does not drop flagOnly, and p goes without having it. Both personal
    // releases dropped here carry a title id that starts with "personal:".
    EXPECT_EQ(keptIDs(catalog.companionDisks(false, false, false)),
              (V{"t1/plain", "t1/ownedNull", "t1/flagOnly"}));

    SoftwareLibraryCatalog empty;
    empty.metadata = {{"k", "v"}};
    EXPECT_TRUE(empty.companionDisksOnly().titles.empty());
    EXPECT_EQ(empty.companionDisksOnly().metadata, empty.metadata);
}

TEST(CompanionDiskListTest, TheLinksValueConvertsLikeItsText) {
    // Integers keep their exact 64-bit value, fractions and nesting come across unchanged.
    const std::string text =
        R"({"big":9007199254740993,"neg":-4,"frac":1.5,"list":[true,null,"x",{"deep":[1]}],"u":18446744073709551615})";
    const LibraryJSON converted = LibraryJSON::from(CompanionJSON::Value::parse(text));
    EXPECT_EQ(converted, LibraryJSON::parse(text));
    // This is 2^53 + 1, which a double cannot hold: a detour through one would give
    // 9007199254740992.
    EXPECT_EQ(converted["big"].exactInteger(), 9007199254740993);
    EXPECT_EQ(converted.dump(), LibraryJSON::parse(text).dump());
}
