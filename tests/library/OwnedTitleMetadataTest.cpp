/*
 * Checks how the owned_game block in a release's metadata is validated, read into a record and
 * matched against the release around it. Invalid and accepted variants take the same path: fresh
 * fixture JSON, a copy of the block, one change, the block put back, then a decode whose failure
 * text is compared. Decoding is strict and throws, while ownedGame() reads the block again from a
 * decoded release and gives no value when the block fails. The remaining tests cover schema 1, the
 * sentence raised for a whole catalog, and browse members on a release without a block.
 */
#include "CatalogFixtureJSON.h"

#include "library/LibraryDecodingError.h"
#include "library/SoftwareLibraryCatalogFailure.h"

#include <gtest/gtest.h>

using namespace library;
using nlohmann::json;

namespace {

// The message of the catalog failure that decoding the changed release raises; empty when it
// decodes.
std::string failureOf(const json& release) {
    // The decoded release is dropped, since only success or the failure text matters. A decoding
    // error gets a prefix, so it cannot pass for one of the catalog messages the tables expect. An
    // exception of another type leaves the helper and fails the calling test.
    try {
        fixture::decodeRelease(release);
        return "";
    } catch (const SoftwareLibraryCatalogFailure& failure) {
        return failure.message();
    } catch (const LibraryDecodingError& error) {
        return std::string("decoding error: ") + error.what();
    }
}

// Ends in a slash so that tests can append a relative path directly. Being at namespace scope, it
// can be used in the table lambdas without a capture.
const std::string area = "https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/";

// One row of a table-driven test. The apply function gets the release and a detached copy of its
// owned_game block; the loops write that copy back afterwards, so an edit made to the block
// through the release argument would be overwritten. The change text only labels a failed
// expectation.
struct Variant {
    const char* change;
    std::function<void(json& release, json& game)> apply;
    const char* message;
};

} // namespace

TEST(OwnedTitleMetadata, TheFixtureBlockParsesIntoItsRecord) {
    // ownedGame() returns an optional, so the fatal assertion below has to come before the first
    // dereference.
    const auto game = fixture::release("rel-star-1").ownedGame();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->gameID, "yarrowplus.star-hopper");
    EXPECT_EQ(game->releaseID, "rel-star-1");
    EXPECT_EQ(game->disks.size(), 2u);
    EXPECT_EQ(game->disks[1].path, "STAR2.DSK");
    EXPECT_EQ(game->gettingStartedRank, 2);
    // Depends on the publication status as well as the setup: AcceptedVariants shows the same
    // block giving false once its status is fixture-only.
    EXPECT_TRUE(game->firstPlayColdDOS);
    EXPECT_EQ(game->ramKiB, 512);
    EXPECT_EQ(game->processor, "6809");
    ASSERT_TRUE(game->source);
    // The corresponding library source joins the related packages.
    ASSERT_EQ(game->source->companionPackages.size(), 2u);
    // The fatal size check above guarantees that index 1 exists. The library source follows the
    // related package listed in the block.
    EXPECT_EQ(game->source->companionPackages[1].url.toString(),
              QString::fromStdString(area + "Sources/Exclusives/cmoc-library.zip"));
    EXPECT_EQ(game->package.byteSize, 123456);
    EXPECT_TRUE(game->residentSoundDevices.empty());
}

TEST(OwnedTitleMetadata, FilesAreCheckedAgainstTheDownloadHostTheCatalogIsDecodedWith) {
    const LibraryJSON value = fixture::releaseValue("rel-star-1");
    // The fixture's files lie on the usual host: another host refuses the release whole.
    try {
        // The third argument replaces the default download host for this decode only. Nothing in
        // the JSON changes, so the refusal comes from the host alone.
        SoftwareLibraryRelease::decode(value, "release", "downloads.example.test");
        // ADD_FAILURE records the failure without leaving the test, so the checks on the kept host
        // below still run.
        ADD_FAILURE() << "decoded against another host";
    } catch (const SoftwareLibraryCatalogFailure& failure) {
        // Only one word of the message is required here; the full text is printed if it is absent.
        EXPECT_NE(failure.message().find("unapproved"), std::string::npos) << failure.message();
    }
    // A decoded release keeps the host it was checked against and reads its record with it.
    SoftwareLibraryRelease release = SoftwareLibraryRelease::decode(value, "release");
    EXPECT_EQ(release.downloadHost, defaultDownloadHost);
    EXPECT_TRUE(release.ownedGame());
    // Changing the host after decoding shows that the record is not cached: the next ownedGame()
    // call checks the same metadata against the new host and returns no value instead of throwing.
    release.downloadHost = "downloads.example.test";
    EXPECT_FALSE(release.ownedGame());
}

TEST(OwnedTitleMetadata, EachInvalidVariantFailsWithItsMessage) {
    // Messages are compared in full, so a row also fixes which check reports the problem. Most
    // rows break one thing; where a change would also upset another rule, the other side is
    // adjusted too, or the expected text shows which check comes first. The last rows concern
    // agreement between the block and the release, where the block may be valid by itself but the
    // package digest, media type, command or selected members differ.
    const std::vector<Variant> variants = {
        {"owned_game a number", [](json&, json& g) { g = 3; }, "project-owned title: unsupported metadata"},
        {"owned_game an array", [](json&, json& g) { g = json::array(); },
         "project-owned title: unsupported metadata"},
        {"schema 1.5", [](json&, json& g) { g["schema_version"] = 1.5; },
         "project-owned title: unsupported metadata"},
        {"schema 3", [](json&, json& g) { g["schema_version"] = 3; },
         "project-owned title: unsupported metadata"},
        {"other collection, bad categories too",
         [](json&, json& g) {
             // Two faults at once fix the order of checks: the collection is judged before the
             // categories, otherwise the message would be about browse categories.
             g["provenance"]["collection"] = "archive";
             g["browse_categories"] = {"Nope"};
         },
         "project-owned title: unsupported metadata"},
        {"unknown category",
         [](json&, json& g) {
             // Games is a category the fixture itself uses, so the refusal comes from the second
             // name.
             g["browse_categories"] = {"Games", "Arcade"};
         },
         "project-owned title: invalid browse categories"},
        {"nine categories",
         [](json&, json& g) {
             // The nine names are all different, so the repeat rule tested in the next row cannot
             // be what refuses them.
             g["browse_categories"] = {"Games",    "Music",    "Demos",     "Books",    "Other",
                                       "Hardware", "Pictures", "Utilities", "Magazines"};
         },
         "project-owned title: invalid browse categories"},
        {"repeated category",
         [](json&, json& g) {
             // A repeated name is an error and is not folded into a single membership.
             g["browse_categories"] = {"Games", "Games"};
         },
         "project-owned title: invalid browse categories"},
        {"primary not listed", [](json&, json& g) { g["primary_browse_category"] = "Music"; },
         "project-owned title: invalid browse categories"},
        {"featured flag missing", [](json&, json& g) { g.erase("category_featured"); },
         "project-owned title: invalid category_featured"},
        {"getting started as text", [](json&, json& g) { g["getting_started"] = "yes"; },
         "project-owned title: invalid getting_started"},
        {"game ID of blanks", [](json&, json& g) { g["id"] = "   "; },
         "project-owned title: invalid game ID"},
        {"release ID missing", [](json&, json& g) { g.erase("release_id"); },
         "project-owned title: invalid release ID"},
        {"game ID upper case", [](json&, json& g) { g["id"] = "yarrowplus.Star"; },
         "project-owned title: invalid stable identity"},
        {"game ID double hyphen", [](json&, json& g) { g["id"] = "yarrowplus.a--b"; },
         "project-owned title: invalid stable identity"},
        {"game ID trailing hyphen", [](json&, json& g) { g["id"] = "yarrowplus.a-"; },
         "project-owned title: invalid stable identity"},
        {"game ID other prefix", [](json&, json& g) { g["id"] = "yarrow.star"; },
         "project-owned title: invalid stable identity"},
        {"release ID of 161 bytes", [](json&, json& g) { g["release_id"] = std::string(161, 'r'); },
         "project-owned title: invalid stable identity"},
        {"source links without source", [](json&, json& g) { g.erase("source"); },
         "project-owned title: source links require a reviewed source package"},
        {"source directory unsafe", [](json&, json& g) { g["source"]["project_directory"] = "/abs"; },
         "project-owned title: unsafe project directory"},
        {"configuration file elsewhere",
         [](json&, json& g) { g["source"]["configuration_file"] = "star-hopper/project.json"; },
         "project-owned title: explicit project entry/configuration/licenses required"},
        {"entry source not C", [](json&, json& g) { g["source"]["entry_source"] = "star-hopper/main.asm"; },
         "project-owned title: explicit project entry/configuration/licenses required"},
        {"no license files", [](json&, json& g) { g["source"]["license_files"] = json::array(); },
         "project-owned title: explicit project entry/configuration/licenses required"},
        {"license path with ..", [](json&, json& g) { g["source"]["license_files"] = {"../LICENSE"}; },
         "project-owned title: unsafe license path"},
        {"license path repeated",
         [](json&, json& g) {
             // Two plain strings in braces become a JSON array here, not a key and value, because
             // an object needs every element to be a pair that starts with a string.
             g["source"]["license_files"] = {"LICENSE", "LICENSE"};
         },
         "project-owned title: duplicate license path"},
        {"nine related packages",
         [](json&, json& g) {
             // The URLs run from p0.zip to p8.zip, so the nine entries are distinct and the count
             // is at fault, not a duplicate. Digest and size are filled in to keep each entry
             // complete.
             json packages = json::array();
             for (int i = 0; i < 9; ++i)
                 packages.push_back({{"url", area + "Sources/Exclusives/p" + std::to_string(i) + ".zip"},
                                     {"sha256", std::string(64, '9')},
                                     {"byte_size", 10}});
             g["source"]["companion_packages"] = packages;
         },
         "project-owned title: invalid related source packages"},
        {"related package twice",
         [](json&, json& g) {
             // Bound by reference so that the push changes the block. Appending an element of the
             // same array is allowed, because push_back copes with an argument that lives inside
             // the container.
             auto& packages = g["source"]["companion_packages"];
             packages.push_back(packages[0]);
         },
         "project-owned title: duplicate related source package"},
        {"library source conflicting",
         [](json&, json& g) {
             // Starts as an exact copy of a related package, which AcceptedVariants shows to be
             // allowed, and then changes only the digest. The same URL with two digests is the
             // conflict.
             g["library_sources"] = g["source"]["companion_packages"][0];
             g["library_sources"]["sha256"] = std::string(64, '5');
         },
         "project-owned title: conflicting related source identity"},
        {"online manual off the games path",
         [](json&, json& g) {
             // The host is right and the path is wrong; the next row has a games path on a wrong
             // host. Together they show that both parts are checked.
             g["links"]["manual_online"] = "https://downloads.yarrowplus.net/manuals/star";
         },
         "project-owned title: unapproved online manual"},
        {"online manual on another host",
         [](json&, json& g) { g["links"]["manual_online"] = "https://example.org/games/star"; },
         "project-owned title: unapproved online manual"},
        {"both disk and disks", [](json&, json& g) { g["disk"] = g["disks"][0]; },
         "project-owned title: one to four ordered disks are required"},
        {"no disks", [](json&, json& g) { g["disks"] = json::array(); },
         "project-owned title: one to four ordered disks are required"},
        {"five disks",
         [](json&, json& g) {
             // The fixture already holds two disks, so adding D3, D4 and D5 makes five, one above
             // the limit. The new paths differ, which keeps the duplicate check out of play.
             for (int i = 3; i <= 5; ++i)
                 g["disks"].push_back({{"path", "D" + std::to_string(i) + ".DSK"},
                                       {"sha256", std::string(64, '3')},
                                       {"byte_size", 10}});
         },
         "project-owned title: one to four ordered disks are required"},
        {"'..' path component", [](json&, json& g) { g["disks"][0]["path"] = "../b.dsk"; },
         "project-owned title: unsafe disk member"},
        {"absolute disk path", [](json&, json& g) { g["disks"][0]["path"] = "/game.dsk"; },
         "project-owned title: unsafe disk member"},
        {"empty component", [](json&, json& g) { g["disks"][0]["path"] = "a//b.dsk"; },
         "project-owned title: unsafe disk member"},
        {"backslash", [](json&, json& g) { g["disks"][0]["path"] = "a\\b.dsk"; },
         "project-owned title: unsafe disk member"},
        {"colon", [](json&, json& g) { g["disks"][0]["path"] = "c:b.dsk"; },
         "project-owned title: unsafe disk member"},
        {"decomposed accent", [](json&, json& g) { g["disks"][0]["path"] = "Cafe\u0301.dsk"; },
         "project-owned title: unsafe disk member"},
        {"upper-case digest", [](json&, json& g) { g["disks"][0]["sha256"] = std::string(64, 'A'); },
         "project-owned title: invalid disk identity"},
        {"disk over 16 MiB", [](json&, json& g) { g["disks"][0]["byte_size"] = 16777217; },
         "project-owned title: invalid disk identity"},
        {"empty disk", [](json&, json& g) { g["disks"][0]["byte_size"] = 0; },
         "project-owned title: invalid disk identity"},
        {"zip disk", [](json&, json& g) { g["disks"][0]["path"] = "game.dsk.zip"; },
         "project-owned title: invalid disk member extension"},
        {"paths differing in case", [](json&, json& g) { g["disks"][1]["path"] = "star1.dsk"; },
         "project-owned title: duplicate disk member"},
        {"RAM size of 256", [](json&, json& g) { g["setup"]["configuration"]["ram_kib"] = 256; },
         "project-owned title: invalid vetted first-Play recipe"},
        {"selected member carrying a digest",
         [](json&, json& g) { g["setup"]["selected_members"][0]["sha256"] = std::string(64, '1'); },
         "project-owned title: invalid vetted first-Play recipe"},
        {"command without carriage return", [](json&, json& g) { g["setup"]["command"] = "DOS"; },
         "project-owned title: invalid vetted first-Play recipe"},
        {"approved but fixture-only",
         [](json&, json& g) { g["setup"]["validation"]["scope"] = "fixture-only"; },
         "project-owned title: invalid vetted first-Play recipe"},
        {"digests out of order",
         [](json&, json& g) {
             // The set of digests stays the same and only the order changes, so validation has to
             // list them in the order of the disks.
             std::swap(g["setup"]["validation"]["disk_sha256s"][0],
                       g["setup"]["validation"]["disk_sha256s"][1]);
         },
         "project-owned title: invalid vetted first-Play recipe"},
        {"rank 0", [](json&, json& g) { g["getting_started_rank"] = 0; },
         "project-owned title: invalid Getting Started rank"},
        {"rank 10,001", [](json&, json& g) { g["getting_started_rank"] = 10001; },
         "project-owned title: invalid Getting Started rank"},
        {"rank 2.5", [](json&, json& g) { g["getting_started_rank"] = 2.5; },
         "project-owned title: invalid Getting Started rank"},
        {"rank off Getting Started", [](json&, json& g) { g["getting_started"] = false; },
         "project-owned title: invalid Getting Started rank"},
        {"sound device twice",
         [](json& r, json& g) {
             // The repeated device goes into the block and the release alike. The two still agree,
             // so the repetition is what gets reported and not a mismatch between them.
             g["setup"]["configuration"]["resident_sound_devices"] = {"speech-sound", "speech-sound"};
             r["setup"]["configuration"]["resident_sound_devices"] =
                 g["setup"]["configuration"]["resident_sound_devices"];
         },
         "project-owned title: invalid resident sound device"},
        {"manual URL with user info",
         [](json&, json& g) {
             // Host and path are otherwise the approved ones. User info, a foreign port and plain
             // http each make the URL itself invalid, which gives a different message from a
             // well-formed URL in the wrong place.
             g["links"]["manual_pdf"]["url"] = "https://user@downloads.yarrowplus.net/dl/software/"
                                               "RiDoZuzizav/Documents/Manuals/Exclusives/m.pdf";
         },
         "project-owned title: invalid manual"},
        {"manual URL with port 8443",
         [](json&, json& g) {
             // A port as such is not refused: AcceptedVariants has the same URL with 443, the
             // standard https port.
             g["links"]["manual_pdf"]["url"] = "https://downloads.yarrowplus.net:8443/dl/software/"
                                               "RiDoZuzizav/Documents/Manuals/Exclusives/m.pdf";
         },
         "project-owned title: invalid manual"},
        {"manual URL over http",
         [](json&, json& g) {
             // Only the scheme differs from an acceptable manual URL.
             g["links"]["manual_pdf"]["url"] =
                 "http://downloads.yarrowplus.net/dl/software/RiDoZuzizav/Documents/Manuals/Exclusives/m.pdf";
         },
         "project-owned title: invalid manual"},
        {"manual outside its prefix",
         [](json&, json& g) { g["links"]["manual_pdf"]["url"] = area + "Exclusives/m.pdf"; },
         "project-owned title: unapproved manual delivery area"},
        {"manual with a query",
         [](json&, json& g) {
             // The path still ends in .pdf, so it is the query that takes the URL out of the
             // delivery area.
             g["links"]["manual_pdf"]["url"] = area + "Documents/Manuals/Exclusives/m.pdf?x=1";
         },
         "project-owned title: unapproved manual delivery area"},
        {"manual on another host",
         [](json&, json& g) {
             // The path matches the approved prefix, so this row fails only if the host is
             // compared as well.
             g["links"]["manual_pdf"]["url"] =
                 "https://example.org/dl/software/RiDoZuzizav/Documents/Manuals/Exclusives/m.pdf";
         },
         "project-owned title: unapproved manual delivery area"},
        {"manual as text file",
         [](json&, json& g) {
             // The folder is right here; the file extension is part of the delivery rule too.
             g["links"]["manual_pdf"]["url"] = area + "Documents/Manuals/Exclusives/m.txt";
         },
         "project-owned title: unapproved manual delivery area"},
        {"artwork with a thumbnail key",
         [](json&, json& g) { g["artwork"]["thumbnail"] = g["artwork"]["cover"]; },
         "project-owned title: invalid artwork descriptors"},
        {"artwork as an array", [](json&, json& g) { g["artwork"] = json::array(); },
         "project-owned title: invalid artwork descriptors"},
        {"control character in the author",
         [](json&, json& g) { g["provenance"]["author"] = "Ada\u0007Quill"; },
         "project-owned title: invalid author"},
        {"format character in the license", [](json&, json& g) { g["provenance"]["license"] = "MIT\u200E"; },
         "project-owned title: invalid license"},
        {"project link with a blank",
         [](json&, json& g) { g["provenance"]["project_url"] = "https://example.org/a b"; },
         "project-owned title: invalid project link"},
        {"disk package outside its prefix",
         [](json&, json& g) { g["disk_package"]["url"] = area + "Sources/Exclusives/star-hopper.zip"; },
         "project-owned title: unapproved disk package delivery area"},
        {"mismatched package digest", [](json& r, json&) { r["packageSHA256"] = std::string(64, 'E'); },
         "project-owned metadata does not match this release's package/setup"},
        {"cassette release", [](json& r, json&) { r["mediaType"] = "cassette"; },
         "project-owned metadata does not match this release's package/setup"},
        {"release command without carriage return", [](json& r, json&) { r["setup"]["command"] = "DOS"; },
         "project-owned metadata does not match this release's package/setup"},
        {"release lacks a block member",
         [](json&, json& g) { g["setup"]["configuration"]["artifact"] = "x"; },
         "project-owned metadata does not match this release's package/setup"},
        {"release member size as text",
         [](json& r, json&) { r["setup"]["selectedMembers"][0]["byte_size"] = "161280"; },
         "project-owned metadata does not match this release's package/setup"},
    };
    for (const auto& variant : variants) {
        // Built anew for each row, so that no change carries over into the next one.
        json release = fixture::releaseJSON("rel-star-1");
        // A copy, not a reference. This lets a row replace the whole block, as the number and
        // array rows do, or edit the release beside it.
        json game = release["metadata"]["owned_game"];
        variant.apply(release, game);
        // Without this step the edits would stay in the copy and the untouched fixture would be
        // decoded.
        release["metadata"]["owned_game"] = game;
        // A non-fatal check, so one wrong row does not hide the results of those after it.
        EXPECT_EQ(failureOf(release), variant.message) << variant.change;
    }
}

TEST(OwnedTitleMetadata, AcceptedVariants) {
    // Many rows sit right at a limit whose far side is refused in the previous test, such as rank
    // 10,000 against 10,001. Others show that the comparison of block and release runs one way:
    // the release may hold members the block lacks, and a null in the block matches a member
    // missing from the release.
    const std::vector<Variant> variants = {
        {"manual on port 443",
         [](json&, json& g) {
             g["links"]["manual_pdf"]["url"] = "https://downloads.yarrowplus.net:443/dl/software/RiDoZuzizav/"
                                               "Documents/Manuals/Exclusives/m.pdf";
         },
         ""},
        {"manual extension in capitals",
         [](json&, json& g) {
             // The extension is matched without regard to case; the folders keep their spelling.
             g["links"]["manual_pdf"]["url"] = area + "Documents/Manuals/Exclusives/M.PDF";
         },
         ""},
        {"disk extension in capitals, members renamed",
         [](json& r, json& g) {
             // The path appears in three places that have to agree: the disk list, the block's
             // selected members and the release's own list, whose key is spelled selectedMembers.
             g["disks"][0]["path"] = "game.DSK";
             g["setup"]["selected_members"][0]["path"] = "game.DSK";
             r["setup"]["selectedMembers"][0]["path"] = "game.DSK";
         },
         ""},
        {"disk of exactly 16 MiB",
         [](json& r, json& g) {
             // 16 × 1024 × 1024 is 16777216, the largest size allowed; 16777217 is refused above.
             // The release's member gets the same size so that it still matches the block.
             g["disks"][1]["byte_size"] = 16777216;
             r["setup"]["selectedMembers"][1]["byte_size"] = 16777216;
         },
         ""},
        {"rank 10,000", [](json&, json& g) { g["getting_started_rank"] = 10000; }, ""},
        {"release with a member of its own",
         [](json& r, json&) { r["setup"]["configuration"]["os_hint"] = "DOS"; }, ""},
        {"null block member against a missing release member",
         [](json&, json& g) { g["setup"]["configuration"]["note"] = nullptr; }, ""},
        {"status fixture-only, scope runtime-verified",
         [](json&, json& g) { g["publication_status"] = "fixture-only"; }, ""},
        {"library source equal to a related package",
         [](json&, json& g) { g["library_sources"] = g["source"]["companion_packages"][0]; }, ""},
        {"schema 2 without source or links",
         [](json&, json& g) {
             // The source may be left out only together with what refers to it. Erasing source
             // alone gives the failure about source links in the previous test.
             g.erase("source");
             g.erase("library_sources");
             g["links"].erase("source_repository");
         },
         ""},
        {"release ID of 160 bytes",
         [](json& r, json& g) {
             // 160 is the longest ID allowed, and 161 fails. Both IDs change together so that the
             // block still names the release that holds it.
             g["release_id"] = std::string(160, 'r');
             r["id"] = std::string(160, 'r');
         },
         ""},
        {"text rules keep blanks", [](json&, json& g) { g["provenance"]["author"] = " A "; }, ""},
    };
    for (const auto& variant : variants) {
        json release = fixture::releaseJSON("rel-star-1");
        json game = release["metadata"]["owned_game"];
        variant.apply(release, game);
        release["metadata"]["owned_game"] = game;
        // The rows' message field is not read here; an empty result means that decoding raised
        // neither of the two handled errors.
        EXPECT_EQ(failureOf(release), "") << variant.change;
    }
    // Decoding without an error does not show what was stored, so these checks read the record
    // itself: the blanks around the author are kept.
    json release = fixture::releaseJSON("rel-star-1");
    release["metadata"]["owned_game"]["provenance"]["author"] = " A ";
    EXPECT_EQ(fixture::decodeRelease(release).ownedGame()->author, " A ");
    // A fixture-only status is valid, but it turns off the cold first play that the untouched
    // fixture allows.
    release["metadata"]["owned_game"]["publication_status"] = "fixture-only";
    EXPECT_FALSE(fixture::decodeRelease(release).ownedGame()->firstPlayColdDOS);
}

TEST(OwnedTitleMetadata, SchemaOneTakesASingleDiskAndIgnoresSchemaTwoMembers) {
    json release = fixture::releaseJSON("rel-star-1");
    // A reference into the release, unlike the copies in the table loops, so each edit below takes
    // effect without being written back.
    json& g = release["metadata"]["owned_game"];
    // A whole number written as a floating-point value counts as the version, whereas 1.5 is
    // refused.
    g["schema_version"] = 1.0;
    // Has to come before the next line, which replaces the list this disk is copied from.
    g["disk"] = g["disks"][0];
    // These three values have the wrong type on purpose: decoding succeeds only because schema 1
    // does not read them.
    g["disks"] = "ignored";
    g["artwork"] = "ignored";
    g["getting_started_rank"] = "ignored";
    // Cut down to the first member to fit the single disk; the release's list is cut in the same
    // way below, as the two must agree.
    g["setup"]["selected_members"] = {g["setup"]["selected_members"][0]};
    // Schema 1 holds one digest under disk_sha256 where schema 2 has the list disk_sha256s. Each
    // inner pair starts with a string, so the braces build an object.
    g["setup"]["validation"] = {{"disk_sha256", std::string(64, '1')}, {"scope", "runtime-verified"}};
    release["setup"]["selectedMembers"] = {release["setup"]["selectedMembers"][0]};
    const auto game = fixture::decodeRelease(release).ownedGame();
    ASSERT_TRUE(game);
    EXPECT_EQ(game->disks.size(), 1u);
    // The rank member is present but ignored, so the record has no rank at all.
    EXPECT_FALSE(game->gettingStartedRank);
    // Schema 2 accepts a block without a source once its source links are gone; schema 1 requires
    // the source and reports the project directory first.
    g.erase("source");
    EXPECT_EQ(failureOf(release), "project-owned title: invalid project directory");
}

TEST(OwnedTitleMetadata, AFailureFailsTheWholeCatalogWithItsSentence) {
    auto catalog = fixture::catalogJSON();
    // One bad author in one release of the third title is enough to refuse the whole catalog.
    catalog["titles"][2]["releases"][0]["metadata"]["owned_game"]["provenance"]["author"] = "";
    try {
        SoftwareLibraryCatalog::decode(catalog.dump());
        // FAIL leaves the test at once, so the checks after the handler run only if the catalog
        // was refused.
        FAIL() << "decoded";
    } catch (const SoftwareLibraryCatalogFailure& failure) {
        // what() gives the full sentence for the user, with the short text that message() returns
        // set in the middle. EXPECT_STREQ compares the characters, not the pointers.
        EXPECT_STREQ(failure.what(),
                     "The Software Library catalog could not be read: project-owned title: invalid "
                     "author. Replace the catalog with a newly prepared copy and rebuild the app. Your "
                     "favorites and installed media are separate and have not been changed.");
    }
    // Read outside decoding, a failing block only means the release is not project-owned.
    auto release = fixture::release("rel-star-1");
    // Replacing the metadata after decoding skips the strict check, so the unsupported version
    // reaches ownedGame() directly.
    release.metadata = LibraryJSON::parse(R"({"owned_game":{"schema_version":9}})");
    EXPECT_FALSE(release.ownedGame());
    EXPECT_TRUE(release.isArchive());
}

TEST(OwnedTitleMetadata, BrowseMetadataOfEveryRelease) {
    // The primary category and the list depend on each other: either one alone is refused, and
    // both together pass. A null flag counts as absent, and empty metadata is fine.
    const std::pair<json, const char*> cases[] = {
        {{{"primary_browse_category", "Games"}}, "project-owned title: primary category has no memberships"},
        {{{"getting_started", "yes"}}, "project-owned title: invalid getting_started"},
        {{{"category_featured", 1}}, "project-owned title: invalid category_featured"},
        {{{"browse_categories", "Games"}}, "project-owned title: invalid browse categories"},
        {{{"browse_categories", {"Games"}}}, "project-owned title: invalid browse categories"},
        {{{"browse_categories", {"Games"}},
          {"primary_browse_category", "Games"},
          {"getting_started", nullptr}},
         ""},
        {json::object(), ""},
    };
    for (const auto& [metadata, message] : cases) {
        json release = fixture::releaseJSON("rel-pin-rom");
        // Replaces the metadata whole, so only the members of the row are judged and no owned_game
        // block is involved.
        release["metadata"] = metadata;
        EXPECT_EQ(failureOf(release), message) << metadata.dump();
    }
}
