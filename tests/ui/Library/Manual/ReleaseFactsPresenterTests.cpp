/*
 * Checks how a release and the title it belongs to become the list of facts shown for it, and how
 * its manuals become rows to read or follow. The helpers build a release from two JSON texts, wrap
 * it in a title, and search the resulting facts by label or by text. A fact is either a labelled
 * row or a text without a label, and the two are looked up separately. The cases then vary one
 * input at a time where they can, because a missing row matters as much as a right value.
 */
#include <gtest/gtest.h>

#include "library/LibraryByteCount.h"
#include "ui/Library/Manual/ReleaseFactsPresenter.h"

using library::LibraryJSON;
using library::SoftwareLibraryAsset;
using library::SoftwareLibraryRelease;
using library::SoftwareLibraryTitle;

namespace {
// Expected sizes come from the library's own formatter, so the tests check which byte count
// reaches a row and not how a size is worded.
QString fileSizeText(std::int64_t bytes) {
    return QString::fromStdString(library::fileSizeText(bytes));
}

// The first JSON text becomes the release's metadata and the second its setup configuration. A key
// put in the wrong one would not test the intended lookup. The fixed fields are the baseline that
// tests override afterwards.
SoftwareLibraryRelease release(const std::string& metadata, const std::string& configuration = "{}") {
    SoftwareLibraryRelease made;
    made.id = "zork-disk";
    made.titleID = "zork";
    made.name = "Zork I (1982)(Infocom)";
    made.category = "Games/Adventure";
    made.mediaType = "disk";
    made.byteSize = 161'280;
    made.packageSHA256 = std::string(64, 'a');
    made.metadata = LibraryJSON::parse(metadata);
    made.setup.status = "source-ready";
    made.setup.configuration = LibraryJSON::parse(configuration);
    return made;
}

// The title holds just this release, so there is no related edition beside it.
SoftwareLibraryTitle titleOf(const SoftwareLibraryRelease& only, const std::string& identity = "confirmed") {
    return SoftwareLibraryTitle("zork", "Zork I", identity, {only});
}

// Returns the first row with this label. An empty optional means that no such row exists, which
// differs from a row whose value is blank.
std::optional<QString> valueOf(const ReleaseFacts& facts, const QString& label) {
    for (const ReleaseFact& fact : facts.facts) {
        if (fact.kind == ReleaseFact::Kind::row && fact.label == label) {
            return fact.value;
        }
    }
    return std::nullopt;
}

// Looks only at facts that are not rows and needs the exact text, so a row with the same value
// does not count.
bool hasText(const ReleaseFacts& facts, const QString& text) {
    return std::any_of(facts.facts.begin(), facts.facts.end(), [&](const ReleaseFact& fact) {
        return fact.kind != ReleaseFact::Kind::row && fact.value == text;
    });
}

// Keeps the order of the facts, so a test can compare positions.
std::vector<std::pair<QString, QString>> rows(const ReleaseFacts& facts) {
    std::vector<std::pair<QString, QString>> found;
    for (const ReleaseFact& fact : facts.facts) {
        if (fact.kind == ReleaseFact::Kind::row) {
            found.emplace_back(fact.label, fact.value);
        }
    }
    return found;
}

// The source URL is set either way. Only a readable asset also gets a manual URL, which is what
// separates a manual for the reader from one that is just linked.
SoftwareLibraryAsset manualAsset(const std::string& id, bool readable) {
    SoftwareLibraryAsset asset;
    asset.id = id;
    asset.name = "Manual " + id;
    asset.kind = "manual";
    asset.sourceURL = QUrl("https://archive.example/" + QString::fromStdString(id));
    if (readable) {
        asset.manualURL = QUrl("https://downloads.example/" + QString::fromStdString(id) + ".pdf");
    }
    return asset;
}

} // namespace

TEST(ReleaseFactsPresenter, HardwareRowsOnlyForLabelledKeysInKeyOrder) {
    // The JSON names orchestra90 before joystick, so finding joystick first shows that rows follow
    // key order and not input order. "maybe" is no known requirement but still gives a row, while
    // mouse has a plausible value and gets none because its key has no label.
    const ReleaseFacts facts = releaseFacts(
        release(
            "{}",
            R"({"hardware_support": {"mouse": "optional", "orchestra90": "maybe", "joystick": "required"}})"),
        titleOf(release("{}")));
    const auto all = rows(facts);
    const auto joystick =
        std::find(all.begin(), all.end(), std::pair<QString, QString>("Joystick", "Required"));
    const auto orchestra = std::find(all.begin(), all.end(),
                                     std::pair<QString, QString>("Orchestra-90", "Requirement unspecified"));
    // Both searches must succeed before the iterators are compared, since a position of end()
    // would say nothing about order.
    ASSERT_NE(joystick, all.end());
    ASSERT_NE(orchestra, all.end());
    EXPECT_LT(joystick, orchestra);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const auto& row) { return row.first == "Mouse" || row.first == "mouse"; }),
              0);
}

TEST(ReleaseFactsPresenter, RowsThatShowOnlyForWellFormedValues) {
    struct Case {
        std::string metadata;
        std::string configuration;
        QString label;
        std::optional<QString> value;
    };
    // An empty optional as the value means the row must be absent. A year needs a whole JSON
    // number, so 1984.5 and the string "1984" both drop the row. System behaves differently: a
    // missing value reads "Not specified" and an unknown one, "dragon", is shown as it stands. The
    // license of 3 drops only its own row and leaves the author's.
    const Case cases[] = {
        {R"({"year": 1984})", "{}", "Year", "1984"},
        {R"({"year": 1984.5})", "{}", "Year", std::nullopt},
        {R"({"year": "1984"})", "{}", "Year", std::nullopt},
        {R"({"year": 12345})", "{}", "Year", "12345"}, // no digit grouping
        {R"({"publisher": "Infocom"})", "{}", "Publisher", "Infocom"},
        {R"({"publisher": 7})", "{}", "Publisher", std::nullopt},
        {"{}", R"({"os_hint": "OS-9 Level II"})", "Operating system", "OS-9 Level II"},
        {"{}", R"({"os_hint": "unknown"})", "Operating system", std::nullopt},
        {"{}", R"({"os_hint": 9})", "Operating system", std::nullopt},
        {"{}", R"({"browse_environment": "os9"})", "Loading environment", "OS-9 / NitrOS-9"},
        {"{}", R"({"browse_environment": "unknown"})", "Loading environment", std::nullopt},
        {R"({"system": "coco3"})", "{}", "System", "Color Computer 3"},
        {R"({"system": "coco1/2"})", "{}", "System", "Color Computer 1/2"},
        {R"({})", "{}", "System", "Not specified"},
        {R"({"system": "dragon"})", "{}", "System", "dragon"},
        {R"({})", "{}", "Download", fileSizeText(161'280)},
        {R"({})", "{}", "Archive modified", "Unknown"},
        {R"({"origin": "direct_submission", "author": "A. Writer", "license": 3})", "{}", "Author",
         "A. Writer"},
        {R"({"origin": "direct_submission", "author": "A. Writer", "license": 3})", "{}", "License",
         std::nullopt},
        {R"({"origin": "direct_submission"})", "{}", "Modified", "Unknown"},
    };
    for (const Case& c : cases) {
        const SoftwareLibraryRelease made = release(c.metadata, c.configuration);
        EXPECT_EQ(valueOf(releaseFacts(made, titleOf(made)), c.label), c.value)
            << c.metadata << " " << c.configuration << " " << c.label.toStdString();
    }
}

TEST(ReleaseFactsPresenter, NotesAndLinesWithoutLabels) {
    SoftwareLibraryRelease archive =
        release(R"({"video_modes": ["PMODE 4", "Text"]})",
                R"({"curation_note": "Boots from drive 0.", "processor_requirement": "either"})");
    archive.modifiedAt = "1987-03-02";
    archive.setup.validation = LibraryJSON::parse(R"({"scope": "boot-and-title"})");
    SoftwareLibraryRelease other = release("{}");
    other.id = "zork-tape";
    // Two releases under a suggested identity are what bring out the note about related editions.
    const SoftwareLibraryTitle suggested("zork", "Zork I", "suggested", {archive, other});
    const ReleaseFacts facts = releaseFacts(archive, suggested);
    EXPECT_TRUE(hasText(facts, "Supports 6809 and 6309"));
    EXPECT_TRUE(hasText(facts, "Archive date; time zone not specified."));
    EXPECT_TRUE(hasText(facts, "Yarrow Rozo check: boot and title"));
    EXPECT_TRUE(
        hasText(facts, "Related editions are grouped from Archive names; their contents may differ."));
    EXPECT_TRUE(hasText(facts, "Video: PMODE 4, Text"));
    EXPECT_TRUE(hasText(facts, "Boots from drive 0."));
    EXPECT_EQ(valueOf(facts, "Archive modified"), "1987-03-02");
    EXPECT_EQ(valueOf(facts, "Loading evidence"), "Archive-assisted loading");
    // The release's full name leads the list, not the shorter title "Zork I".
    EXPECT_EQ(facts.facts.front().value, "Zork I (1982)(Infocom)");

    // Naming a time zone removes the note about the missing one. The title is still suggested but
    // now holds one release, so the note about related editions goes too.
    archive.modifiedTimezone = "UTC";
    const ReleaseFacts zoned = releaseFacts(archive, titleOf(archive, "suggested"));
    EXPECT_FALSE(hasText(zoned, "Archive date; time zone not specified."));
    EXPECT_FALSE(
        hasText(zoned, "Related editions are grouped from Archive names; their contents may differ."));
    EXPECT_FALSE(hasText(zoned, "Processor requirement unspecified"));

    // An unknown processor requirement adds no line at all, unlike "either" above, which is
    // spelled out. With no validation set, the facts say that the release was not tested.
    const SoftwareLibraryRelease plain = release("{}", R"({"processor_requirement": "unknown"})");
    const ReleaseFacts untested = releaseFacts(plain, titleOf(plain));
    EXPECT_TRUE(hasText(untested, "Not individually tested in Yarrow Rozo."));
    EXPECT_FALSE(hasText(untested, "Processor requirement unspecified"));
    EXPECT_EQ(untested.packageSHA256, QString(64, 'a'));
}

TEST(ReleaseFactsPresenter, PersonalReleasesAndSources) {
    SoftwareLibraryRelease personal = release(R"({"personal": true})");
    personal.titleID = "personal:1234";
    // This asset has both a source URL and a manual URL, so the missing link below comes from its
    // personal status and not from a lack of anywhere to point.
    SoftwareLibraryAsset own = manualAsset("own", true);
    own.matchStatus = "personal";
    SoftwareLibraryAsset candidate = manualAsset("guess", false);
    // Sources are not limited to manuals: this artwork is listed too, with its credit and its mark
    // as a suggested match.
    candidate.kind = "artwork";
    candidate.matchStatus = "candidate";
    candidate.credit = "Box scan";
    personal.assets = {own, candidate};
    const ReleaseFacts facts = releaseFacts(personal, titleOf(personal));
    EXPECT_EQ(valueOf(facts, "Retained files"), fileSizeText(161'280));
    EXPECT_EQ(valueOf(facts, "Loading evidence"), "User-provided private setup");
    EXPECT_EQ(valueOf(facts, "Modified"), "Unknown");
    // The size is asserted first because the checks below index into the list.
    ASSERT_EQ(facts.sources.size(), 2u);
    EXPECT_FALSE(facts.sources[0].link); // the user's own file: plain text
    EXPECT_EQ(facts.sources[1].link, QUrl("https://archive.example/guess"));
    EXPECT_EQ(facts.sources[1].credit, "Box scan");
    EXPECT_TRUE(facts.sources[1].suggestedMatch);
}

TEST(ReleaseFactsPresenter, ManualRowsReadInTheReaderOrLinkToTheirSource) {
    SoftwareLibraryRelease archive = release("{}");
    SoftwareLibraryAsset artwork = manualAsset("cover", false);
    artwork.kind = "artwork";
    // The artwork sits between two manuals to show that it is skipped while the others keep their
    // order: guide, card, tech become rows 0, 1 and 2.
    archive.assets = {manualAsset("guide", true), artwork, manualAsset("card", false),
                      manualAsset("tech", true)};
    const std::vector<ReleaseManualRow> rows = releaseManualRows(archive);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].readsInReader);
    EXPECT_EQ(rows[0].objectName, "library-manual-guide");
    EXPECT_EQ(rows[0].symbol, "book");
    EXPECT_EQ(rows[0].help, "Read the manual here, in the manual reader");
    EXPECT_FALSE(rows[1].readsInReader);
    // Only a row that opens in the reader gets an object name, built from the asset's id, as
    // "guide" gives "library-manual-guide".
    EXPECT_TRUE(rows[1].objectName.isEmpty());
    EXPECT_EQ(rows[1].symbol, "arrow.up.right.square");
    EXPECT_EQ(rows[1].help, "Open this document on Color Computer Archive");
    EXPECT_EQ(rows[1].link, QUrl("https://archive.example/card"));
    EXPECT_EQ(rows[2].objectName, "library-manual-tech");

    // The same linked manual gets another help text when its release was submitted directly, so
    // the wording depends on the release and not on the asset.
    SoftwareLibraryRelease submitted = release(R"({"origin": "direct_submission"})");
    submitted.assets = {manualAsset("card", false)};
    EXPECT_EQ(releaseManualRows(submitted)[0].help, "Open this project document");
    EXPECT_TRUE(releaseManualRows(release("{}")).empty());
}
