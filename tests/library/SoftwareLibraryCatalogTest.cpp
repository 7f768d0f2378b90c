/*
 * Checks how the software library catalog is decoded, encoded and turned into display texts, using
 * a JSON fixture. The decoding tests change a copy of the fixture's JSON and hand the dumped text
 * to SoftwareLibraryCatalog::decode, so a change passes through the text form as well. Encoding is
 * judged by reading the text back and comparing whole catalogs. The setup tests skip the catalog
 * and fill a SoftwareLibrarySetup directly with parsed JSON. No test depends on another, since
 * each builds its own values.
 */
#include "CatalogFixtureJSON.h"

#include "library/LibraryDecodingError.h"
#include "library/SoftwareLibraryCatalogFailure.h"

#include <gtest/gtest.h>

using namespace library;

namespace {

// Decodes the fixture after one change to its JSON.
SoftwareLibraryCatalog decodeChanged(const std::function<void(nlohmann::json&)>& change) {
    // A fresh copy for each call, so one case's change does not reach the next.
    auto json = fixture::catalogJSON();
    change(json);
    return SoftwareLibraryCatalog::decode(json.dump());
}

// The result refers into the given JSON, so assigning or erasing through it changes the very
// document that decodeChanged dumps afterwards. It must not outlive that document.
nlohmann::json& firstRelease(nlohmann::json& catalog) {
    return catalog["titles"][0]["releases"][0];
}

} // namespace

TEST(SoftwareLibraryCatalog, DecodesTheFixtureInCatalogOrder) {
    const auto catalog = fixture::catalog();
    // A wrong count ends the test here, because titles[0] is indexed below without a further
    // check.
    ASSERT_EQ(catalog.titles.size(), 5u);
    EXPECT_EQ(catalog.releaseCount(), 8u);
    EXPECT_EQ(catalog.releases().front().id, "rel-pin-disk");
    EXPECT_EQ(catalog.releases().back().id, "personal:5f0c3a9e-0000-4000-8000-000000000001:release:blank");
    EXPECT_EQ(catalog.metadata.at("name"), "Test catalog");
    const auto& pinball = catalog.titles[0].releases()[0];
    EXPECT_EQ(pinball.modifiedAt, "1999-03-02");
    EXPECT_EQ(pinball.byteSize, 161280);
    EXPECT_EQ(pinball.assets.size(), 3u);
    EXPECT_EQ(pinball.assets[0].thumbnailByteSize, 20000);
    EXPECT_FALSE(pinball.assets[1].manualURL);
    // The quotes and the closing carriage return belong to the command and must survive decoding.
    EXPECT_EQ(pinball.setup.command, "RUN \"PINBALL\"\r");
}

TEST(SoftwareLibraryCatalog, RefusesRecordsWithoutTheirKeysOrWithWrongTypes) {
    // Each function breaks one rule in an otherwise unchanged fixture, and the name is printed if
    // decoding does not throw. The number cases cover three different refusals of byteSize: text,
    // a fraction, and 1e19, which lies above the largest signed 64-bit value of about 9.22e18.
    const std::vector<std::pair<const char*, std::function<void(nlohmann::json&)>>> cases = {
        {"catalog without metadata", [](auto& c) { c.erase("metadata"); }},
        {"metadata holding a number",
         [](auto& c) {
             // nlohmann/json turns a list of pairs that begin with text into an object, here {"k":
             // 1}. The container is therefore valid and the number as a value is what must be
             // refused.
             c["metadata"] = {{"k", 1}};
         }},
        {"metadata not an object", [](auto& c) { c["metadata"] = nlohmann::json::array(); }},
        {"release without downloadURLs", [](auto& c) { firstRelease(c).erase("downloadURLs"); }},
        {"byteSize as text", [](auto& c) { firstRelease(c)["byteSize"] = "12"; }},
        {"byteSize with a fraction", [](auto& c) { firstRelease(c)["byteSize"] = 12.5; }},
        {"byteSize beyond 64 bits", [](auto& c) { firstRelease(c)["byteSize"] = 1e19; }},
        {"metadata key missing", [](auto& c) { firstRelease(c).erase("metadata"); }},
        {"setup without instructions", [](auto& c) { firstRelease(c)["setup"].erase("instructions"); }},
        {"reason that is no text", [](auto& c) { firstRelease(c)["setup"]["reasons"] = {1}; }},
        {"source URL that does not parse",
         [](auto& c) { firstRelease(c)["sourceURL"] = "http://exa mple.org/%zz"; }},
        {"empty download URL", [](auto& c) { firstRelease(c)["downloadURLs"] = {""}; }},
        {"asset without credit", [](auto& c) { firstRelease(c)["assets"][0].erase("credit"); }},
        {"title name null", [](auto& c) { c["titles"][0]["name"] = nullptr; }},
    };
    for (const auto& [name, change] : cases)
        EXPECT_THROW(decodeChanged(change), LibraryDecodingError) << name;
}

TEST(SoftwareLibraryCatalog, OptionalFieldsAcceptNullAndFreeFormFieldsKeepNull) {
    const auto catalog = decodeChanged([](auto& c) {
        firstRelease(c)["modifiedAt"] = nullptr;
        firstRelease(c)["assets"][0]["thumbnailURL"] = nullptr;
        // A null configuration leaves the setup accessors with nothing to look into. They must
        // then report an empty optional, or null for controls(), instead of throwing.
        firstRelease(c)["setup"]["configuration"] = nullptr;
        // A whole number is accepted, unlike the "12" and 12.5 of the refusal test.
        firstRelease(c)["byteSize"] = 12;
        // Metadata may be empty, although leaving it out or giving an array is refused.
        c["metadata"] = nlohmann::json::object();
    });
    const auto& release = catalog.titles[0].releases()[0];
    EXPECT_FALSE(release.modifiedAt);
    EXPECT_FALSE(release.assets[0].thumbnailURL);
    EXPECT_EQ(release.byteSize, 12);
    EXPECT_TRUE(catalog.metadata.empty());
    EXPECT_TRUE(release.setup.configuration.isNull());
    EXPECT_TRUE(release.setup.controls().isNull());
    EXPECT_FALSE(release.setup.profile());
    EXPECT_FALSE(release.setup.processor());
    EXPECT_FALSE(release.setup.ramKiB());
    EXPECT_FALSE(release.setup.curationNote());
}

TEST(SoftwareLibraryCatalog, EncodingReadsBackToTheSameCatalog) {
    const auto catalog = fixture::catalog();
    const std::string text = catalog.encode();
    EXPECT_EQ(SoftwareLibraryCatalog::decode(text), catalog);
    // Keys in field order; absent optional fields left out.
    const auto cas = text.find("\"id\":\"rel-pin-rom\"");
    // Without this stop, npos would make compare() and substr() below throw std::out_of_range.
    ASSERT_NE(cas, std::string::npos);
    // The 62 characters are exactly the length of the expected text. It ends inside the name's
    // value, so the order id, titleID, name is checked without fixing how the name goes on.
    EXPECT_EQ(
        text.compare(cas, 62, "\"id\":\"rel-pin-rom\",\"titleID\":\"archive.pinball\",\"name\":\"Pinball"),
        0);
    // The fixture's first release does have a modifiedAt, so the search covers just the 400
    // characters from this release's id onwards.
    EXPECT_EQ(text.substr(cas, 400).find("modifiedAt"), std::string::npos);
}

TEST(SoftwareLibraryCatalog, AURLWithAHashInsideItsFragmentReadsBackToTheSameCatalog) {
    const auto catalog = decodeChanged([](nlohmann::json& json) {
        // The first # opens the fragment and the second is a character within it. The check
        // compares the decoded catalog with its own second reading, so it asks for a stable value
        // and not for a certain spelling.
        firstRelease(json)["sourceURL"] = "https://archive.example.org/de##tails/rel";
    });
    EXPECT_EQ(SoftwareLibraryCatalog::decode(catalog.encode()), catalog);
}

TEST(SoftwareLibraryCatalog, CategoriesAreSortedDistinctAndSkipProjectOwnedReleases) {
    // The expected list is in alphabetical order and not in catalog order, and a category shared
    // by several releases would show up once.
    EXPECT_EQ(fixture::catalog().categories(),
              (std::vector<std::string>{"Disks/NitrOS-9 V3.3", "Games/Arcade", "Media/Blank disks",
                                        "Music/Players"}));
    EXPECT_TRUE(SoftwareLibraryCatalog{}.categories().empty());
}

TEST(SoftwareLibrarySetup, StatusLabels) {
    // The first four statuses have a label of their own. Anything else comes back unchanged, and
    // the match is case-sensitive: "Manual-Setup" is not taken for "manual-setup".
    const std::pair<const char*, const char*> cases[] = {
        {"source-ready", "Archive-assisted loading"},
        {"inferred-ready", "Inferred loading instructions"},
        {"spot-checked", "Yarrow Rozo spot-checked"},
        {"manual-setup", "Manual setup"},
        {"ready", "ready"},
        {"Manual-Setup", "Manual-Setup"},
    };
    for (const auto& [status, label] : cases) {
        SoftwareLibrarySetup setup;
        setup.status = status;
        EXPECT_EQ(setup.statusLabel(), label);
    }
}

TEST(SoftwareLibrarySetup, ControlDescriptions) {
    SoftwareLibrarySetup setup;
    // The entries cover known input kinds, an unknown one ("paddle"), a value of the wrong type
    // (3) and an entry that is plain text instead of an object.
    setup.configuration = LibraryJSON::parse(R"({"controls":{
        "right":{"suggested_input":"mouse-joystick"}, "left":{"suggested_input":"keyboard-joystick"},
        "player one":{"suggested_input":"gamepad"}, "fire":{"suggested_input":"joystick"},
        "pad":{"suggested_input":"paddle"}, "note":"Use the arrow keys.", "odd":{"suggested_input":3}}})");
    // The key's words are capitalised, so "player one" becomes "Player One". Unknown or non-text
    // input gets the "is noted by" sentence. So does "LEFT", which has no entry because keys are
    // case-sensitive, though its name is still written "Left". A plain text entry is returned as
    // it stands.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"right", "the author", "Right joystick: mouse control suggested by the author."},
        {"left", "the Archive", "Left joystick: keyboard control suggested by the Archive."},
        {"player one", "your setup", "Player One joystick: controller input suggested by your setup."},
        {"fire", "the author", "Fire joystick: controller input suggested by the author."},
        {"pad", "the author", "Pad input is noted by the author; check the available instructions."},
        {"odd", "the author", "Odd input is noted by the author; check the available instructions."},
        {"LEFT", "the author", "Left input is noted by the author; check the available instructions."},
        {"note", "the author", "Use the arrow keys."},
    };
    for (const auto& [name, source, sentence] : cases)
        EXPECT_EQ(setup.controlDescription(name, source), sentence) << name;
}

TEST(SoftwareLibrarySetup, AccessorsReadTheirMembers) {
    SoftwareLibrarySetup setup;
    // Several members have the wrong type on purpose: a numeric processor reads as absent, the 1
    // among the notes is skipped, and text in place of a requirements list gives an empty list.
    // The 512.0 is accepted since it has no fraction.
    setup.configuration = LibraryJSON::parse(R"({"profile":"disk-basic","processor":6809,"ram_kib":512.0,
        "curation_note":"Checked","compatibility_notes":["a",1,"b"],"configuration_requirements":"x"})");
    // The scope comes from the validation document, separate from the configuration.
    setup.validation = LibraryJSON::parse(R"({"scope":"runtime-verified"})");
    EXPECT_EQ(setup.profile(), "disk-basic");
    EXPECT_FALSE(setup.processor());
    EXPECT_EQ(setup.ramKiB(), 512);
    EXPECT_EQ(setup.curationNote(), "Checked");
    EXPECT_EQ(setup.compatibilityNotes(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(setup.configurationRequirements().empty());
    EXPECT_EQ(setup.validationScope(), "runtime-verified");
}

TEST(SoftwareLibraryCatalogFailure, Texts) {
    EXPECT_STREQ(
        SoftwareLibraryCatalogFailure::invalid("invalid game ID").what(),
        "The Software Library catalog could not be read: invalid game ID. Replace the catalog with a newly "
        "prepared copy and rebuild the app. Your favorites and installed media are separate and have not "
        "been changed.");
    // message() gives the bare detail, while what() wraps it in the full sentence for the user.
    EXPECT_EQ(SoftwareLibraryCatalogFailure::invalid("x").message(), "x");
    EXPECT_STREQ(
        SoftwareLibraryCatalogFailure::missing().what(),
        "This build does not contain a Software Library catalog. Rebuild with the prepared catalog or "
        "install a build that includes it.");
    EXPECT_STREQ(
        SoftwareLibraryCatalogFailure::unsupported().what(),
        "This catalog uses an unsupported version. Install a matching Yarrow Rozo build or rebuild with a "
        "compatible catalog.");
}
