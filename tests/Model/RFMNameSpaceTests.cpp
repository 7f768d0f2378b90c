/*
 * Checks how names sent by a guest become paths under a served root folder, and what listing,
 * creating, deleting and changing directory answer there. Fixture tests work on a temporary tree
 * that holds H/work and H/data.txt. A listing asks a callback for the number of each path, and the
 * fixture's callback remembers its answers, so entries can be compared with the lsns map and the
 * order vector. Names such as "/H" are seen from the guest, while root / "H" is the same folder on
 * the host.
 */
#include <gtest/gtest.h>

#include "Model/RFM/RFMNameSpace.h"
#include "Model/RFM/RFMStatus.h"
#include "RFMTemporaryRoot.h"

namespace {

using Bytes = RFMNameSpace::Bytes;

// The last number is looked up in the table first, and the one before it is the fallback. With
// only 5 in the table, the pair 5 and 1 falls back to 5; once 7 is added, the pair 7 and 5 still
// takes /H/work from 5.
TEST(RFMNameSpaceResolve, RelativeNamesStartAtTheParentsDirectoryFirst) {
    RFMNameSpace::DirectoryTable table{{5, "/H/work"}};
    EXPECT_EQ(RFMNameSpace::resolve("data.txt", 5, 1, table), "/H/work/data.txt");
    EXPECT_EQ(RFMNameSpace::resolve("..", 5, 1, table), "/H");
    EXPECT_EQ(RFMNameSpace::resolve(".", 5, 1, table), "/H/work");
    // Three dots climb two levels: /H/work/a loses a and work, which leaves /H, and then b is
    // added.
    EXPECT_EQ(RFMNameSpace::resolve("a/.../b", 5, 1, table), "/H/b");
    table[7] = "/H/other";
    EXPECT_EQ(RFMNameSpace::resolve("data.txt", 7, 5, table), "/H/work/data.txt");
    EXPECT_EQ(RFMNameSpace::resolve("../x", 9, 8, table), "../x"); // no directory: as sent
    EXPECT_EQ(RFMNameSpace::resolve("/H/a/b/...", 9, 8, table), "/H");
}

class RFMNameSpaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root.makeFolder("H/work");
        root.writeFile("H/data.txt", "x");
    }
    // Gives a new path the next number, counting from 0x600000, and a known path the number it
    // already has. emplace changes nothing when the path is present, so order and next move only
    // the first time a path is asked for.
    std::int64_t lsnFor(const std::string& path) {
        auto [it, added] = lsns.emplace(path, next);
        if (added) {
            order.push_back(path);
            ++next;
        }
        return it->second;
    }
    // The callback holds a pointer to the fixture, so it must not outlive the test.
    RFMNameSpace::LSNForPath counter() {
        return [this](const std::string& path) { return lsnFor(path); };
    }
    // An entry has 32 bytes, of which the first 29 are the name. The last character has its high
    // bit set, so the bit is masked off to get the character and then ends the loop. A zero byte
    // ends the loop too, which covers an empty name.
    static std::string nameOf(const Bytes& listing, std::size_t index) {
        std::string name;
        for (std::size_t i = index * 32; i < index * 32 + 29 && listing[i] != 0; ++i) {
            name += static_cast<char>(listing[i] & 0x7F);
            if (listing[i] & 0x80)
                break;
        }
        return name;
    }
    // Joins the last three bytes of the entry, high byte first: 60 00 01 gives 0x600001.
    static std::int64_t lsnOf(const Bytes& listing, std::size_t index) {
        const std::size_t at = index * 32 + 29;
        return (listing[at] << 16) | (listing[at + 1] << 8) | listing[at + 2];
    }

    RFMTemporaryRoot root;
    std::map<std::string, std::int64_t> lsns;
    std::vector<std::string> order;
    std::int64_t next = 0x600000;
};

TEST_F(RFMNameSpaceTest, TopFolderListingPointsDotDotAtItself) {
    root.writeFile("H/Zeta", "");
    root.writeFile("H/.hidden", "");
    auto listing = RFMNameSpace::directoryListing(root.path(), "/H", counter());
    ASSERT_EQ(listing.size(), 6u * 32);
    // The dot entries come first, then the items by byte value, which puts the capital Z ahead of
    // the lower-case names.
    const char* names[] = {"..", ".", ".hidden", "Zeta", "data.txt", "work"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(nameOf(listing, i), names[i]);
    }
    EXPECT_EQ(lsnOf(listing, 0), 0x600000);
    EXPECT_EQ(lsnOf(listing, 1), 0x600000);
    EXPECT_EQ(order.front(), root / "H");
    EXPECT_EQ(lsnOf(listing, 4), lsns.at(root / "H/data.txt"));
    // Listing again hands out the same LSNs.
    EXPECT_EQ(RFMNameSpace::directoryListing(root.path(), "/H", counter()), listing);
}

TEST_F(RFMNameSpaceTest, NestedListingPointsDotDotAtTheParent) {
    // Numbers H before the listing runs, so the .. entry has a known value to match.
    auto top = lsnFor(root / "H");
    auto listing = RFMNameSpace::directoryListing(root.path(), "/H/work", counter());
    ASSERT_EQ(listing.size(), 64u);
    EXPECT_EQ(lsnOf(listing, 0), top);
    EXPECT_EQ(lsnOf(listing, 1), lsns.at(root / "H/work"));
    // A folder that cannot be listed keeps its two entries.
    EXPECT_EQ(RFMNameSpace::directoryListing(root.path(), "/H/gone", counter()).size(), 64u);
}

TEST_F(RFMNameSpaceTest, MakeDirectoryMakesIntermediateFoldersInsideOnly) {
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "/H/new/sub"), RFMStatus::success);
    EXPECT_TRUE(std::filesystem::is_directory(root / "H/new/sub"));
    // A folder that already exists counts as success, and so does the root, but a file of that
    // name does not.
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "/H/new"), RFMStatus::success);
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "/"), RFMStatus::success);
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "/H/data.txt"), RFMStatus::pathNotFound);
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), ""), RFMStatus::pathNotFound);
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "../escape"), RFMStatus::notAccessible);

    RFMTemporaryRoot outside;
    // The link itself lies inside the root but points to a second temporary folder. The status
    // alone would not show that nothing was made behind the link, so the disk is checked as well.
    root.link("H/out", outside.path());
    EXPECT_EQ(RFMNameSpace::makeDirectory(root.path(), "/H/out/made"), RFMStatus::notAccessible);
    EXPECT_FALSE(std::filesystem::exists(outside / "made"));
}

TEST_F(RFMNameSpaceTest, DeleteRefusesFullFoldersAndTheRoot) {
    root.makeFolder("H/full/inner");
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/full"), RFMStatus::directoryNotEmpty);
    EXPECT_TRUE(std::filesystem::exists(root / "H/full/inner"));
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/full/inner"), RFMStatus::success);
    EXPECT_FALSE(std::filesystem::exists(root / "H/full/inner"));
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/data.txt"), RFMStatus::success);
    // The second delete finds nothing under the name, which gives another answer than a refusal.
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/data.txt"), RFMStatus::pathNotFound);
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/.."), RFMStatus::notAccessible);
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "../x"), RFMStatus::notAccessible);

    // A link is removed as itself; what it points at stays.
    RFMTemporaryRoot outside;
    outside.writeFile("keep", "k");
    root.link("H/out", outside.path());
    // Reaching through the link to what lies behind it is refused. The last component is not
    // followed, so the next call can remove the link by its own name.
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/out/keep"), RFMStatus::notAccessible);
    EXPECT_EQ(RFMNameSpace::deleteItem(root.path(), "/H/out"), RFMStatus::success);
    EXPECT_TRUE(std::filesystem::exists(outside / "keep"));
}

TEST_F(RFMNameSpaceTest, ChangeDirectoryClampsToTheTopFolder) {
    struct Case {
        const char* name;
        std::uint8_t status;
        // Guest path expected after the change; empty when the change is refused.
        const char* newDirectory;
    };
    root.link("H/out", "/etc");
    root.link("Esc", "/etc");
    const Case cases[] = {
        {"/H/work", RFMStatus::success, "/H/work"},
        {"/H/work/../../..", RFMStatus::success, "/H"},
        {"/", RFMStatus::success, "/"},
        {"H/../../x", RFMStatus::success, "/H"}, // leaves the root: its top folder
        {"/H/out", RFMStatus::success, "/H"},    // a link out: its top folder
        {"/H/missing", RFMStatus::pathNotFound, ""},
        {"/H/data.txt", RFMStatus::pathNotFound, ""},
        {"/..", RFMStatus::notAccessible, ""}, // no top folder above the root
        {"../x", RFMStatus::notAccessible, ""},
        {"/Esc/x", RFMStatus::notAccessible, ""}, // the top folder itself leads out
        {"", RFMStatus::pathNotFound, ""},
    };
    for (const auto& c : cases) {
        auto target = RFMNameSpace::changeDirectoryTarget(root.path(), c.name);
        EXPECT_EQ(target.status, c.status) << c.name;
        EXPECT_EQ(target.newDirectory, c.newDirectory) << c.name;
        if (c.status == RFMStatus::success) {
            // The target is the host path, which is the root followed by the new directory. For
            // "/" nothing is added, because the target then has no slash at its end.
            EXPECT_EQ(root.path() + (std::string(c.newDirectory) == "/" ? "" : c.newDirectory),
                      target.target);
        }
    }
}

TEST_F(RFMNameSpaceTest, ContextNamesStartAtTheLSNsPath) {
    // Goes from number to host path, the reverse of lsnFor. The root part is taken off before the
    // name is added, so 0x600000 with data.txt gives /H/data.txt.
    std::map<std::int64_t, std::string> table{{0x600000, root / "H"}, {0x600001, root.path()}};
    std::string name;
    ASSERT_TRUE(RFMNameSpace::contextName(root.path(), "data.txt", 0x600000, table, name));
    EXPECT_EQ(name, "/H/data.txt");
    // An absolute name needs no entry in the table: 0 is missing from it, and the name passes
    // through unchanged. The relative name with 0 below fails.
    ASSERT_TRUE(RFMNameSpace::contextName(root.path(), "/H/x", 0, table, name));
    EXPECT_EQ(name, "/H/x");
    EXPECT_FALSE(RFMNameSpace::contextName(root.path(), "x", 0, table, name));
    EXPECT_FALSE(RFMNameSpace::contextName(root.path(), "x", 0x600005, table, name));
    EXPECT_FALSE(RFMNameSpace::contextName(root.path(), "x", 0x600001, table, name)); // the root itself
}

} // namespace
