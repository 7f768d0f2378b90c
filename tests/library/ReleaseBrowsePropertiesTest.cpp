/*
 * Checks the properties that browsing and searching read from a release: search text, labels,
 * badges, categories, origin and main manual. The releases come from the shared fixture, either as
 * they are or with changed metadata. Missing or oddly typed members lead to defaults or empty
 * results instead of errors. Where a release has a project-owned record, the record decides over
 * loose metadata beside it.
 */
#include "CatalogFixtureJSON.h"

#include <gtest/gtest.h>

using namespace library;

TEST(ReleaseBrowseProperties, SearchTextJoinsTwelvePartsKeepingEmptyOnes) {
    // The two blanks before "Needs 64K" mark an empty part, because parts are joined by one blank
    // whether or not they hold text.
    EXPECT_EQ(fixture::release("rel-pin-disk").searchText(),
              "Pinball Deluxe (Disk) Games/Arcade Disk Sundog Systems 1984 coco3 26-3001 SG-8 PMODE 4 arcade "
              "flippers Games  Needs 64K");
    // Three blanks before "unknown" stand for two empty parts and the six after it for six more: 3
    // + 2 + 1 + 6 makes twelve.
    EXPECT_EQ(fixture::release("rel-pin-rom").searchText(),
              "Pinball Deluxe (ROM) Games/Arcade Cartridge   unknown      ");
    // Both categories form one part, and the author comes from the project-owned record.
    EXPECT_EQ(fixture::release("rel-star-1").searchText(),
              "Star Hopper Games/Exclusives Disk   unknown    Games Demos Ada Quill ");
}

TEST(ReleaseBrowseProperties, YearCountsOnlyAsAWholeNumber) {
    auto json = fixture::releaseJSON("rel-pin-rom");
    // 1984.0 is whole and prints without a decimal point; a fraction or a string leaves the part
    // empty.
    const std::pair<nlohmann::json, const char*> cases[] = {{1984.0, "1984"}, {1984.5, ""}, {"1984", ""}};
    for (const auto& [year, text] : cases) {
        json["metadata"] = {{"year", year}};
        // With an empty year the pieces give three blanks before "unknown", the same text as
        // without any year.
        EXPECT_EQ(fixture::decodeRelease(json).searchText(),
                  std::string("Pinball Deluxe (ROM) Games/Arcade Cartridge  ") + text + " unknown      ");
    }
}

TEST(ReleaseBrowseProperties, MediaLabels) {
    // A type without a label of its own, such as "floppy", comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"cartridge", "Cartridge"}, {"cassette", "Cassette"}, {"disk", "Disk"},
        {"hard-disk", "Hard disk"}, {"sdc", "SDC SD card"},   {"Disk", "Disk"},
        {"floppy", "floppy"},
    };
    for (const auto& [type, label] : cases)
        EXPECT_EQ(mediaLabelOf(type), label);
    EXPECT_EQ(fixture::release("rel-nitros-sdc").mediaLabel(), "SDC SD card");
}

TEST(ReleaseBrowseProperties, ReadFromMetadataAndConfiguration) {
    const auto pinball = fixture::release("rel-pin-disk");
    EXPECT_TRUE(pinball.gettingStarted());
    EXPECT_TRUE(pinball.categoryFeatured());
    EXPECT_EQ(pinball.browseCategories(), std::vector<std::string>{"Games"});
    EXPECT_EQ(pinball.primaryBrowseCategory(), "Games");
    // A release can belong to Getting Started without having a rank.
    EXPECT_FALSE(pinball.gettingStartedRank());
    EXPECT_EQ(pinball.system(), "coco3");
    EXPECT_EQ(pinball.environment(), "disk-basic");
    EXPECT_EQ(pinball.processorRequirement(), "either");
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(pinball.hardwareSupport(), (std::map<std::string, std::string>{{"joystick", "optional"}}));
    EXPECT_EQ(pinball.semigraphicsModes(), std::vector<std::string>{"SG-8"});
    // Badges cover every listed mode, while the semigraphics list above leaves out PMODE 4.
    EXPECT_EQ(pinball.videoBadges(), (std::vector<std::string>{"SG-8", "PMODE 4"}));
    EXPECT_TRUE(pinball.isArchive());

    const auto tape = fixture::release("rel-pin-cas");
    EXPECT_EQ(tape.videoBadges(), std::vector<std::string>{"SG-8 intro"});
    EXPECT_FALSE(tape.gettingStarted());
    EXPECT_EQ(tape.environment(), "unknown");

    const auto rom = fixture::release("rel-pin-rom");
    // Missing members have three different results: the text "unknown", an empty list, or no
    // value.
    EXPECT_EQ(rom.system(), "unknown");
    EXPECT_TRUE(rom.browseCategories().empty());
    EXPECT_FALSE(rom.primaryBrowseCategory());

    EXPECT_TRUE(fixture::release("rel-nitros-hd").isDirectSubmission());
    EXPECT_FALSE(fixture::release("rel-nitros-hd").isArchive());
    EXPECT_TRUE(fixture::release("rel-nitros-sdc").isPublishedDiagnostic());
    EXPECT_EQ(fixture::release("rel-nitros-hd").processorRequirement(), "6309");
}

TEST(ReleaseBrowseProperties, ModesScopesAndOddlyTypedMembers) {
    const auto rom = fixture::release("rel-pin-rom");
    // Starts from a decoded release, so the property readers themselves have to cope with values
    // of the wrong type.
    const auto release = fixture::withMetadata(rom, {{"video_modes", {"SG-8", "PMODE 4", "SG", 7}},
                                                     {"video_scope", "intro-only"},
                                                     {"getting_started", 1},
                                                     {"browse_categories", {"Games", 3, "Music"}},
                                                     {"primary_browse_category", ""},
                                                     {"origin", "Direct_Submission"}});
    // The number 7 is dropped, and a bare "SG" counts as a semigraphics mode.
    EXPECT_EQ(release.semigraphicsModes(), (std::vector<std::string>{"SG-8", "SG"}));
    // The intro-only scope is added to each badge, not just to the first.
    EXPECT_EQ(release.videoBadges(), (std::vector<std::string>{"SG-8 intro", "PMODE 4 intro", "SG intro"}));
    // The number 1 is not taken for true.
    EXPECT_FALSE(release.gettingStarted());
    EXPECT_EQ(release.browseCategories(), (std::vector<std::string>{"Games", "Music"}));
    // An empty string is still a value, unlike the missing member of rel-pin-rom, which gives
    // none.
    EXPECT_EQ(release.primaryBrowseCategory(), "");
    // This spelling of the origin is not recognised, so the release counts as archive.
    EXPECT_FALSE(release.isDirectSubmission());
    EXPECT_TRUE(release.isArchive());

    // Metadata that is not an object behaves as if it had no members.
    const auto listMetadata = fixture::withMetadata(rom, nlohmann::json::array());
    EXPECT_EQ(listMetadata.system(), "unknown");
    EXPECT_TRUE(listMetadata.isArchive());
    EXPECT_FALSE(listMetadata.isPersonal());
}

TEST(ReleaseBrowseProperties, PersonalNeedsTheFlagAndThePersonalTitle) {
    EXPECT_TRUE(fixture::release("personal:5f0c3a9e-0000-4000-8000-000000000001:release:blank").isPersonal());
    // The flag alone is not enough on a release of an ordinary title; below, the personal title is
    // not enough when the flag is text.
    auto json = fixture::releaseJSON("rel-pin-rom");
    json["metadata"] = {{"personal", true}};
    EXPECT_FALSE(fixture::decodeRelease(json).isPersonal());
    json = fixture::releaseJSON("personal:5f0c3a9e-0000-4000-8000-000000000001:release:blank");
    json["metadata"] = {{"personal", "true"}};
    EXPECT_FALSE(fixture::decodeRelease(json).isPersonal());
}

TEST(ReleaseBrowseProperties, PrimaryManualNeedsAManualURL) {
    // The first manual asset has no manual URL; the second has one.
    EXPECT_EQ(fixture::release("rel-pin-disk").primaryManualAsset()->id, "asset-pin-manual");
    EXPECT_FALSE(fixture::release("rel-pin-cas").primaryManualAsset());

    // This asset is built from the project-owned record: its ID comes from the release ID, its
    // credit from the author and its source from the project link.
    const auto owned = fixture::release("rel-star-1").primaryManualAsset();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->id, "owned-manual:rel-star-1");
    EXPECT_EQ(owned->name, "Manual");
    EXPECT_EQ(owned->kind, "manual");
    EXPECT_EQ(owned->credit, "Ada Quill");
    EXPECT_EQ(owned->matchStatus, "project-owned");
    EXPECT_EQ(owned->matchReason, "Published project manual");
    EXPECT_EQ(owned->byteSize, 4096);
    EXPECT_EQ(owned->sourceURL.toString(), "https://example.org/star-hopper");
    EXPECT_EQ(owned->manualURL->toString(), "https://downloads.yarrowplus.net/dl/software/RiDoZuzizav/"
                                            "Documents/Manuals/Exclusives/star-hopper.pdf");
    EXPECT_FALSE(owned->thumbnailURL);
}

TEST(ReleaseBrowseProperties, ProjectOwnedRecordOutranksLooseMetadata) {
    auto json = fixture::releaseJSON("rel-star-1");
    json["metadata"]["owned_game"]["getting_started"] = false;
    // The rank has to go as well, because a rank without Getting Started fails to decode.
    json["metadata"]["owned_game"].erase("getting_started_rank");
    // The loose members contradict the record but are valid in themselves, so decoding succeeds
    // and the expectations show which side wins.
    json["metadata"]["getting_started"] = true;
    json["metadata"]["browse_categories"] = {"Music"};
    json["metadata"]["primary_browse_category"] = "Music";
    const auto release = fixture::decodeRelease(json);
    EXPECT_FALSE(release.gettingStarted());
    EXPECT_EQ(release.browseCategories(), (std::vector<std::string>{"Games", "Demos"}));
    EXPECT_FALSE(release.isArchive());
    // Without a manual PDF there is no main manual, even with a manual asset.
    json["metadata"]["owned_game"]["links"].erase("manual_pdf");
    // Brings in a manual asset that rel-pin-disk does use as its main manual, so the empty result
    // shows there is no falling back to assets.
    json["assets"] = fixture::releaseJSON("rel-pin-disk")["assets"];
    EXPECT_FALSE(fixture::decodeRelease(json).primaryManualAsset());
}
