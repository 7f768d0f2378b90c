/*
 * Checks the order, the labels and the related documents of releases. Most cases take a fixture
 * release as editable JSON, change a few members and decode it, so the decoding rules run on every
 * change. Edition order is read back from a SoftwareLibraryTitle, which arranges the releases it
 * is given. Refused related documents are told apart by the text of the failure.
 */
#include "CatalogFixtureJSON.h"

#include "library/SoftwareLibraryCatalogFailure.h"
#include "library/SoftwareLibraryRelatedReference.h"

#include <gtest/gtest.h>

using namespace library;
using nlohmann::json;

namespace {

// A copy of the fixture's project-owned release under another id, with the given publication
// record and game version (none when empty).
SoftwareLibraryRelease ownedEdition(const std::string& id, const json& publication,
                                    const std::string& version) {
    // The id stands in two places and both are changed, so the owned_game record names the release
    // that holds it. An unwanted version or publication is erased, not set to null, so the cases
    // test a member that is absent.
    json release = fixture::releaseJSON("rel-star-1");
    release["id"] = id;
    release["metadata"]["owned_game"]["release_id"] = id;
    if (version.empty())
        release["metadata"]["owned_game"].erase("game_version");
    else
        release["metadata"]["owned_game"]["game_version"] = version;
    if (publication.is_null())
        release["metadata"].erase("owned_publication");
    else
        release["metadata"]["owned_publication"] = publication;
    return fixture::decodeRelease(release);
}

json verified(const char* at) {
    return {{"state", "verified"}, {"verified_at", at}};
}

// Joins the ids as the title returns them, not as they were passed in: A, B, C with C moved to the
// front gives "CAB".
std::string order(const std::vector<SoftwareLibraryRelease>& releases) {
    std::string ids;
    const SoftwareLibraryTitle title("t", "T", "confirmed", releases);
    for (const auto& release : title.releases())
        ids += release.id;
    return ids;
}

} // namespace

TEST(EditionOrder, NewestVerifiedEditionFirst) {
    const json none;
    struct Case {
        const char* name;
        std::vector<SoftwareLibraryRelease> releases;
        const char* expected;
    };
    // A valid version date ranks an edition first; without one, the verification time counts, if
    // it has a zone and the state is "verified". With neither, an edition keeps its place behind
    // the dated ones. February 30 does not exist, so that B is ranked by 2024-05-01 and still
    // beats A's version 2024-04-01. In the offset case 11:30+0200 is 09:30Z, so C comes after A at
    // 10:00Z, and B leads by half a second. The last case lists B before A, so sorting ties by id
    // would fail it.
    const Case cases[] = {
        {"only C verified, time with a zone",
         {ownedEdition("A", none, ""), ownedEdition("B", none, ""),
          ownedEdition("C", verified("2024-05-02T10:00:00Z"), "")},
         "CAB"},
        {"C's time without a zone and no version",
         {ownedEdition("A", none, ""), ownedEdition("B", none, ""),
          ownedEdition("C", verified("2024-05-02T10:00:00"), "")},
         "ABC"},
        {"unverified state",
         {ownedEdition("A", none, ""),
          ownedEdition("B", {{"state", "pending"}, {"verified_at", "2024-05-02T10:00:00Z"}}, "")},
         "AB"},
        {"versions decide before verification times",
         {ownedEdition("A", verified("2025-01-01T00:00:00Z"), "2023-01-05"),
          ownedEdition("B", verified("2020-01-01T00:00:00Z"), "2024-06-30")},
         "BA"},
        {"an impossible version falls back to the publication date",
         {ownedEdition("A", verified("2024-03-01T00:00:00+00:00"), "2024-04-01"),
          ownedEdition("B", verified("2024-05-01T00:00:00Z"), "2024-02-30")},
         "BA"},
        {"zone offsets and fractional seconds",
         {ownedEdition("A", verified("2024-05-01T10:00:00Z"), ""),
          ownedEdition("B", verified("2024-05-01T10:00:00.5Z"), ""),
          ownedEdition("C", verified("2024-05-01T11:30:00+0200"), "")},
         "BAC"},
        {"a zoned time beats a zoneless one",
         {ownedEdition("A", verified("2024-05-01T10:00:00"), ""),
          ownedEdition("B", verified("2023-05-01T10:00:00Z"), "")},
         "BA"},
        {"equal dates keep the given order",
         {ownedEdition("B", verified("2024-05-01T10:00:00Z"), "2024-05-01"),
          ownedEdition("A", verified("2024-05-01T10:00:00Z"), "2024-05-01")},
         "BA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(order(c.releases), c.expected) << c.name;
}

TEST(EditionOrder, TitlesNotWhollyProjectOwnedKeepTheirOrder) {
    const auto archive = fixture::release("rel-pin-disk");
    const auto owned = ownedEdition("B", verified("2024-05-02T10:00:00Z"), "");
    // The verified edition would lead if titles were sorted regardless of their releases. One
    // archive release is enough to keep the given order.
    EXPECT_EQ(order({archive, owned}), "rel-pin-diskB");
    EXPECT_EQ(order({owned}), "B");
    // Encoded and decoded again, the stored order stays.
    SoftwareLibraryCatalog catalog;
    // Given as A, C; the title puts the verified C first, and that is the order that gets encoded.
    catalog.titles.emplace_back(
        "t", "T", "confirmed",
        std::vector{ownedEdition("A", json(), ""), ownedEdition("C", verified("2024-05-02T10:00:00Z"), "")});
    EXPECT_EQ(SoftwareLibraryCatalog::decode(catalog.encode()), catalog);
    EXPECT_EQ(catalog.titles[0].releases()[0].id, "C");
}

TEST(GameVersion, WellFormedVersionsLabelTheEdition) {
    struct Case {
        json version;
        const char* label;
    };
    // A null label means that the version itself is expected, unchanged. 160 characters are
    // accepted and 161 are not; outer spaces are kept, but a blank text, a tab inside or a number
    // falls back to the title.
    const Case cases[] = {
        {"2024-05-01", "Disk \u2014 2024-05-01"}, {" v1.2 ", "Disk \u2014  v1.2 "},
        {std::string(160, 'v'), nullptr},         {std::string(161, 'v'), "Disk \u2014 Star Hopper"},
        {"   \n ", "Disk \u2014 Star Hopper"},    {"v1\t2", "Disk \u2014 Star Hopper"},
        {12, "Disk \u2014 Star Hopper"},
    };
    for (const auto& c : cases) {
        json release = fixture::releaseJSON("rel-star-1");
        release["metadata"]["owned_game"]["game_version"] = c.version;
        // Reading the version as a string throws for other JSON types, so a case with a number
        // must spell out its label.
        const std::string expected = c.label ? c.label : "Disk \u2014 " + c.version.get<std::string>();
        EXPECT_EQ(fixture::decodeRelease(release).editionLabel(), expected) << c.version.dump();
    }
    // Archive releases have no game version.
    auto archive = fixture::release("rel-pin-disk");
    // Set after decoding, so the decoder never sees this mix. The version outside owned_game must
    // not be picked up.
    archive.metadata = LibraryJSON::parse(R"({"owned_game":null,"game_version":"1.0"})");
    EXPECT_FALSE(archive.ownedGameVersion());
    EXPECT_EQ(archive.editionLabel(), "Disk \u2014 Pinball Deluxe (Disk)");
}

namespace {

// The digit stands for the document: two references with the same digit point to the same one. The
// digest repeats the document id because a well-formed reference needs both to be equal.
json reference(const std::string& id, char digit, const json& page = nullptr) {
    json value = {{"id", id},
                  {"title", "Guide " + id},
                  {"document_id", std::string(64, digit)},
                  {"sha256", std::string(64, digit)},
                  {"role", "Guide"}};
    if (!page.is_null())
        value["page"] = page;
    return value;
}

// Returns the failure's message, or an empty text when the release decodes. Other exceptions pass
// through and fail the test. A null contract leaves the member out.
std::string relatedFailure(const json& related, const json& contract = 1) {
    json release = fixture::releaseJSON("rel-pin-rom");
    // Replaces the whole metadata, so nothing else in the fixture's record can cause the failure.
    release["metadata"] = {{"related_archive", related}};
    if (!contract.is_null())
        release["metadata"]["related_archive_contract"] = contract;
    try {
        fixture::decodeRelease(release);
        return "";
    } catch (const SoftwareLibraryCatalogFailure& failure) {
        return failure.message();
    }
}

} // namespace

TEST(RelatedArchiveDocuments, ContractCountAndUniqueness) {
    const std::string unsupported = "unsupported related Archive document contract";
    const std::string duplicate = "duplicate related Archive document relationship";
    const std::string invalid = "invalid related Archive document metadata";
    // All hundred point to the same document, but on pages 1 to 100, so none is a duplicate and
    // only the count is tested. One more reference goes over the limit.
    json hundred = json::array();
    for (int i = 0; i < 100; ++i)
        hundred.push_back(reference("r" + std::to_string(i), 'a', i + 1));
    json hundredOne = hundred;
    hundredOne.push_back(reference("extra", 'b'));
    EXPECT_EQ(relatedFailure({reference("a", 'a')}, nullptr), unsupported);
    EXPECT_EQ(relatedFailure({reference("a", 'a')}, 2), unsupported);
    EXPECT_EQ(relatedFailure({reference("a", 'a')}, 1.5), unsupported);
    EXPECT_EQ(relatedFailure(hundredOne), unsupported);
    // A single reference that is not inside a list is refused like a wrong contract.
    EXPECT_EQ(relatedFailure(reference("a", 'a')), unsupported);
    EXPECT_EQ(relatedFailure(hundred), "");
    EXPECT_EQ(relatedFailure(json::array()), "");
    // With null in place of the list, the contract is not looked at, whatever it holds.
    EXPECT_EQ(relatedFailure(nullptr, "anything"), "");
    // The same document may appear twice on different pages. Without pages the two count as one
    // relationship, and a repeated id is a duplicate even for another document.
    EXPECT_EQ(relatedFailure({reference("a", 'a', 3), reference("b", 'a', 4)}), "");
    EXPECT_EQ(relatedFailure({reference("a", 'a'), reference("b", 'a')}), duplicate);
    EXPECT_EQ(relatedFailure({reference("a", 'a'), reference("a", 'b')}), duplicate);
    // Pages start at 1, so 0 is invalid and does not count as a missing page.
    EXPECT_EQ(relatedFailure({reference("a", 'a', 0), reference("b", 'a')}), invalid);
    // A parse failure later in the list comes before the duplicate check.
    EXPECT_EQ(relatedFailure({reference("a", 'a'), reference("b", 'a'), reference("c", 'c', -1)}), invalid);
}

TEST(RelatedArchiveDocuments, EachReferenceIsWellFormed) {
    // Upper-case digits are accepted when both members use them. The first case below changes only
    // one, which shows that the two are compared as exact text.
    auto upper = reference("a", 'A');
    EXPECT_EQ(relatedFailure(json::array({upper})), "");
    // Each change breaks one rule. The short and the non-hex id are written to both members, so
    // that a mismatch between them cannot be the reason for the refusal.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> invalid = {
        {"sha256 in another case", [](json& r) { r["document_id"] = std::string(64, 'A'); }},
        {"role in lower case", [](json& r) { r["role"] = "guide"; }},
        {"empty id", [](json& r) { r["id"] = ""; }},
        {"id of 241 bytes", [](json& r) { r["id"] = std::string(241, 'i'); }},
        {"title of 1,001 bytes", [](json& r) { r["title"] = std::string(1001, 't'); }},
        {"short document id", [](json& r) { r["document_id"] = r["sha256"] = std::string(63, 'a'); }},
        {"non-hex document id", [](json& r) { r["document_id"] = r["sha256"] = std::string(64, 'g'); }},
        {"page 1.5", [](json& r) { r["page"] = 1.5; }},
    };
    for (const auto& [name, change] : invalid) {
        json r = reference("a", 'a');
        change(r);
        EXPECT_EQ(relatedFailure(json::array({r})), "invalid related Archive document metadata") << name;
    }
    EXPECT_EQ(relatedFailure({"not an object"}), "invalid related Archive document metadata");

    // Order and spoiler are read leniently: a fraction gives the order 999 and the number 1 does
    // not count as true, yet the reference is still accepted.
    json loose = reference("a", 'a', 2);
    loose["order"] = 2.5;
    loose["spoiler"] = 1;
    const auto parsed = SoftwareLibraryRelatedReference::parse(LibraryJSON::parse(loose.dump()));
    EXPECT_EQ(parsed.order, 999);
    EXPECT_FALSE(parsed.spoiler);
    EXPECT_EQ(parsed.page, 2);
    // A whole number is kept even when it is negative, so such a reference can rank before those
    // at 0.
    loose["order"] = -4;
    loose["spoiler"] = true;
    const auto ordered = SoftwareLibraryRelatedReference::parse(LibraryJSON::parse(loose.dump()));
    EXPECT_EQ(ordered.order, -4);
    EXPECT_TRUE(ordered.spoiler);
}
