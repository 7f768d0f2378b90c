/*
 * Checks the presenter's free functions, which turn library state into texts, flags, option lists
 * and popover geometry. The functions are called directly with plain values, mostly from tables of
 * cases, so no window or model is needed. Only the disk set cases need a full release, which a
 * helper builds by editing the fixture's JSON.
 */
#include "ui/Library/LibraryPresenter.h"

#include "CatalogFixtureJSON.h"
#include "library/LibraryJSON.h"

#include <gtest/gtest.h>

using namespace libraryPresenter;
using library::LibraryBrowseQuery;

namespace {

// The test catalog's project-owned release (two disks) with disks added or removed, in order.
library::SoftwareLibraryRelease ownedRelease(int disks) {
    // The disk list, the selected members and the digests describe the same disks by position, so
    // every step below changes all three together and keeps their lengths equal.
    nlohmann::json release = fixture::releaseJSON("rel-star-1");
    nlohmann::json& game = release["metadata"]["owned_game"];
    nlohmann::json& list = game["disks"];
    nlohmann::json& members = game["setup"]["selected_members"];
    nlohmann::json& digests = game["setup"]["validation"]["disk_sha256s"];
    while (static_cast<int>(list.size()) > disks) {
        list.erase(list.size() - 1);
        members.erase(members.size() - 1);
        digests.erase(digests.size() - 1);
    }
    // Asked for three disks, the loop runs once with i = 2 and adds STAR3.DSK with target disk2
    // and a digest of 64 times '5'. The digit differs for each added disk, so no two added disks
    // share a digest.
    for (int i = static_cast<int>(list.size()); i < disks; ++i) {
        const std::string path = "STAR" + std::to_string(i + 1) + ".DSK";
        const std::string digest(64, static_cast<char>('3' + i));
        list.push_back({{"path", path}, {"sha256", digest}, {"byte_size", 161280}});
        members.push_back({{"path", path}, {"target", "disk" + std::to_string(i)}});
        digests.push_back(digest);
    }
    // The edited metadata is applied to a release decoded from a fresh copy of the fixture; only
    // the metadata differs from the original.
    return fixture::withMetadata(fixture::decodeRelease(fixture::releaseJSON("rel-star-1")),
                                 release["metadata"]);
}

} // namespace

TEST(LibraryPresenter, FooterRevisionAndCounts) {
    const common::Uuid token = common::Uuid::random();
    struct Case {
        std::optional<std::int64_t> revision;
        std::optional<QString> text;
    };
    // A missing revision gives no text at all, while zero and negative numbers count as the
    // bundled catalog. 12345 is shown without a thousands separator, unlike the counts below.
    for (const Case& c :
         {Case{std::nullopt, std::nullopt}, Case{0, "Bundled catalog"}, Case{-3, "Bundled catalog"},
          Case{12, "Revision 12"}, Case{12345, "Revision 12345"}}) {
        std::optional<CompanionCatalogRevision> revision;
        if (c.revision) {
            revision = CompanionCatalogRevision{token, *c.revision};
        }
        EXPECT_EQ(revisionText(revision), c.text);
    }
    // The locale is fixed so that the expected commas don't depend on the machine's settings.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(catalogCountText(1234, 2468, english),
              QString::fromUtf8("Catalog: 1,234 titles · 2,468 editions"));
    EXPECT_EQ(catalogCountText(7, 9, english), QString::fromUtf8("Catalog: 7 titles · 9 editions"));
    EXPECT_EQ(catalogCountText(std::nullopt, english), QString());
}

TEST(LibraryPresenter, InsertTargetBar) {
    struct Case {
        int disks;
        bool insertsSet;
        std::optional<int> lastDrive;
    };
    // Disks fill the drives from 0, so three disks end at drive 2. Without a way to insert a set
    // there is no last drive, even for three disks.
    for (const Case& c : {Case{3, true, 2}, Case{2, true, 1}, Case{4, true, 3}, Case{3, false, std::nullopt},
                          Case{1, false, std::nullopt}}) {
        const auto release = ownedRelease(c.disks);
        EXPECT_EQ(diskSetLastDrive(&release, c.insertsSet), c.lastDrive) << c.disks;
    }
    EXPECT_EQ(diskSetLastDrive(nullptr, true), std::nullopt);
    // The argument is the last drive, not the number of disks: 2 stands for three drives.
    EXPECT_EQ(diskSetText(2), QString::fromUtf8("Disk set uses TS0–TS2"));
    EXPECT_EQ(driveName(3), "TS3");
}

TEST(LibraryPresenter, Banners) {
    // Progress shows when the first identifier is set and differs from the second; equal
    // identifiers or a missing first one hide it.
    EXPECT_TRUE(showsInstallationProgress(std::string("a"), std::nullopt));
    EXPECT_TRUE(showsInstallationProgress(std::string("a"), std::string("b")));
    EXPECT_FALSE(showsInstallationProgress(std::string("a"), std::string("a")));
    EXPECT_FALSE(showsInstallationProgress(std::nullopt, std::string("a")));
    EXPECT_EQ(installingText(std::nullopt, "x"), QString::fromUtf8("Installing software…"));

    // With both texts present the error wins and the message is dropped.
    const auto both = launchBanner(QString("Bad"), QString("Fine"));
    ASSERT_TRUE(both);
    EXPECT_TRUE(both->isError);
    EXPECT_EQ(both->text, "Bad");
    const auto message = launchBanner(std::nullopt, QString("Fine"));
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->isError);
    EXPECT_FALSE(launchBanner(std::nullopt, std::nullopt));
}

TEST(LibraryPresenter, SidebarHighlighting) {
    using Scope = LibraryBrowseQuery::Scope;
    struct Case {
        Scope scope;
        std::string category;
        std::string type;
        Scope row;
        bool scopeRow;
        bool typeRow;
        bool folderRow;
    };
    // The row for the whole library is lit only when neither a category nor a type narrows the
    // query. Type and folder are judged separately, so both rows can be lit at once, as in the
    // fourth case. In the last two cases the scope itself differs from the row's.
    for (const Case& c : {
             Case{Scope::all, "", "", Scope::all, true, false, false},
             Case{Scope::all, "", "Games", Scope::all, false, true, false},
             Case{Scope::all, "Games/Arcade", "", Scope::all, false, false, true},
             Case{Scope::all, "Games/Arcade", "Games", Scope::all, false, true, true},
             Case{Scope::search, "", "", Scope::all, false, false, false},
             Case{Scope::favorites, "", "", Scope::all, false, false, false},
         }) {
        LibraryBrowseQuery query;
        query.scope = c.scope;
        query.category = c.category;
        query.softwareType = c.type;
        EXPECT_EQ(scopeSelected(query, c.row), c.scopeRow);
        EXPECT_EQ(typeSelected(query, "Games"), c.typeRow);
        EXPECT_EQ(folderSelected(query, "Games/Arcade"), c.folderRow);
    }
    // One type has a display name of its own; the other is shown as it is stored.
    EXPECT_EQ(typeLabel("Educational"), "Education");
    EXPECT_EQ(typeLabel("Games"), "Games");
    ASSERT_EQ(scopeRows().size(), 6u);
    EXPECT_EQ(scopeRows()[1].identifier, "library-scope-getting-started");
}

TEST(LibraryPresenter, Filters) {
    LibraryBrowseQuery query;
    query.hardware = "joystick";
    query.hardwareUse = "required";
    // Changing the hardware also clears its use, since "required" was said of the joystick and
    // must not carry over to another device. The query passed in stays as it was, which lets the
    // second call start from the joystick again.
    const auto anyHardware = withHardware(query, "");
    EXPECT_TRUE(anyHardware.hardware.empty());
    EXPECT_TRUE(anyHardware.hardwareUse.empty());
    EXPECT_FALSE(showsHardwareUse(anyHardware));
    const auto other = withHardware(query, "orchestra90");
    EXPECT_EQ(other.hardware, "orchestra90");
    EXPECT_TRUE(other.hardwareUse.empty());
    EXPECT_TRUE(showsHardwareUse(other));

    EXPECT_EQ(filtersHeight(false), 340);
    EXPECT_EQ(filtersHeight(true), 460);
    struct Name {
        std::string raw;
        QString shown;
    };
    // Two spellings of the same system share one name, and a value without a known name, such as
    // "dragon", is shown unchanged.
    for (const Name& n : {Name{"coco3", "Color Computer 3"}, Name{"coco1-2", "Color Computer 1/2"},
                          Name{"coco1/2", "Color Computer 1/2"}, Name{"unknown", "Not specified"},
                          Name{"dragon", "dragon"}}) {
        EXPECT_EQ(systemName(n.raw), n.shown);
    }
    const auto sorts = sortOptions();
    ASSERT_EQ(sorts.size(), 3u);
    EXPECT_EQ(sorts[1].label, "Last Modified");
    EXPECT_EQ(hardwareOptions().front().label, "Any hardware");
    EXPECT_EQ(hardwareUseOptions().back().label, "Requirement unspecified");
    // With no types to offer, one entry still remains in the list.
    EXPECT_EQ(softwareTypeOptions({}).size(), 1u);
    EXPECT_EQ(systemOptions({}).front().label, "All systems");
}

// The filters popover opens centred under its button and moves only as far as it must to stay on screen.
TEST(LibraryPresenter, TheFiltersPopoverStaysOnScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(370, 340);
    struct Case {
        const char* name;
        QRect button;
        QPoint origin;
    };
    // Centred under the first button, x is 600 + 14 - 185 = 429 and y is 100 + 22 = 122. Near the
    // right edge x would be 1069 and is held at 1280 - 370 = 910; near the left edge it would be
    // -167 and becomes 0. In the last case 722 + 340 passes the bottom at 800, so the popover goes
    // above the button, at 700 - 340 = 360.
    for (const Case& c : {
             Case{"room everywhere", QRect(600, 100, 28, 22), QPoint(429, 122)},
             Case{"near the right edge", QRect(1240, 100, 28, 22), QPoint(910, 122)},
             Case{"near the left edge", QRect(4, 100, 28, 22), QPoint(0, 122)},
             Case{"no room below", QRect(600, 700, 28, 22), QPoint(429, 360)},
         }) {
        EXPECT_EQ(filtersOrigin(c.button, size, screen), c.origin) << c.name;
        const QRect placed(filtersOrigin(c.button, size, screen), size);
        EXPECT_TRUE(screen.contains(placed)) << c.name;
    }
    // A second screen to the right of the first: the popover stays on the button's own screen.
    const QRect right(1280, 0, 1920, 1080);
    // Centring would give x = 1290 + 14 - 185 = 1119, which lies on the first screen, so x is held
    // at this screen's left edge, 1280, and not at 0.
    EXPECT_EQ(filtersOrigin(QRect(1290, 40, 28, 22), size, right), QPoint(1280, 62));
}
