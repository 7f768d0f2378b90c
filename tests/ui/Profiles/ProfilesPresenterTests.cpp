/*
 * Checks the functions that turn profile data into what the profiles sheet shows: which controls
 * are enabled, which rows and texts appear, when a name may be submitted and where an error is
 * placed. The tests pass plain values in and compare the returned values, so they need no window,
 * model or event loop and can run in any order. Where several inputs interact, a table of cases
 * runs through one loop and a failure says which case it came from; elsewhere single calls are
 * compared with the exact wording.
 */
#include <gtest/gtest.h>

#include "ui/Profiles/ProfilesPresenter.h"

namespace {

using namespace profilesPresenter;

TEST(ProfilesPresenter, EnablementFollowsStateBusySelectionAndCount) {
    QUuid active = QUuid::createUuid();
    QUuid other = QUuid::createUuid();
    struct Case {
        const char* name;
        bool hasState;
        bool busy;
        qsizetype count;
        std::optional<QUuid> selected;
        bool newProfile, list, rename, remove, use;
    };
    // Rename needs a selection, deletion also needs a second profile, and use needs a selection
    // that differs from the active profile. The busy row has two profiles and a usable selection,
    // so only the busy flag can be what turns everything off there.
    std::vector<Case> cases = {
        {"not loaded", false, false, 0, std::nullopt, false, false, false, false, false},
        {"busy", true, true, 2, other, false, false, false, false, false},
        {"active selected, one profile", true, false, 1, active, true, true, true, false, false},
        {"active selected, two profiles", true, false, 2, active, true, true, true, true, false},
        {"other selected", true, false, 2, other, true, true, true, true, true},
        {"nothing selected", true, false, 2, std::nullopt, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The expectations below print only true or false, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        Enablement e = enablement(c.hasState, c.busy, c.count, c.selected, active);
        EXPECT_EQ(e.newProfile, c.newProfile);
        EXPECT_EQ(e.list, c.list);
        EXPECT_EQ(e.rename, c.rename);
        EXPECT_EQ(e.deleteProfile, c.remove);
        EXPECT_EQ(e.use, c.use);
    }
    // Counts of 0 and 1 share the text that explains the disabled button, while 2 gives the text
    // that describes the deletion.
    EXPECT_EQ(deleteTooltip(1), QStringLiteral("Keep at least one personal profile."));
    EXPECT_EQ(deleteTooltip(0), QStringLiteral("Keep at least one personal profile."));
    EXPECT_EQ(deleteTooltip(2), QStringLiteral("Remove this profile and keep its media files."));
}

TEST(ProfilesPresenter, ConnectionRowsListBothTransports) {
    TessarineProfileSettings settings;
    settings.serial.autoConnect = true;
    // The largest port number, which must come out in full as 65535.
    settings.network.ipPort = 65535;
    QStringList texts;
    // Flattening each row to "title=value" lets one comparison cover the titles, the values, their
    // order and the number of rows.
    for (const SummaryRow& row : connectionRows(settings)) {
        texts.append(row.title + "=" + row.value);
    }
    EXPECT_EQ(texts, (QStringList{"Connection=Serial", "Serial port=Not selected", "Baud rate=57600",
                                  "Serial startup=Connect automatically", "Network address=Not selected",
                                  "Network port=65535", "Network startup=Connect manually"}));
    settings.connectionType = TessarineProfileSettings::ConnectionType::network;
    settings.network.ipAddress = QStringLiteral("10.0.0.2");
    // Index 0 is the connection type and index 4 the network address, as in the list above. The
    // network rows are present for a serial connection too, so switching the type changes values
    // and not positions.
    EXPECT_EQ(connectionRows(settings)[0].value, QStringLiteral("Network"));
    EXPECT_EQ(connectionRows(settings)[4].value, QStringLiteral("10.0.0.2"));
}

TEST(ProfilesPresenter, DiskRowsAreSortedByDriveAndNamedByTheirFile) {
    // The drives go in as 3, 12, 0, 1 and must come out as 0, 1, 3, 12. Sorting their labels as
    // text would put TS12 before TS3.
    QList<DiskRow> rows = diskRows({{3, QStringLiteral("/disks/c.dsk"), {}},
                                    {12, QString(), {}},
                                    {0, QStringLiteral("/disks/a.dsk"), {}},
                                    {1, QStringLiteral("b.dsk"), {}}});
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].drive, QStringLiteral("TS0"));
    EXPECT_EQ(rows[0].fileName, QStringLiteral("a.dsk"));
    EXPECT_EQ(rows[0].path, QStringLiteral("/disks/a.dsk"));
    EXPECT_EQ(rows[1].fileName, QStringLiteral("b.dsk"));
    EXPECT_EQ(rows[2].drive, QStringLiteral("TS3"));
    EXPECT_EQ(rows[3].drive, QStringLiteral("TS12"));
    // A disk without a path keeps its row: the name becomes a placeholder while the path stays
    // empty.
    EXPECT_EQ(rows[3].fileName, QStringLiteral("No file location"));
    EXPECT_TRUE(rows[3].path.isEmpty());
}

TEST(ProfilesPresenter, Texts) {
    EXPECT_EQ(deletionTitle(QStringLiteral("Work")), QStringLiteral("Delete “Work”?"));
    EXPECT_EQ(deletionTitle(std::nullopt), QStringLiteral("Delete “Profile”?"));
    EXPECT_EQ(activeProfileText(QStringLiteral("Loading Profile…")),
              QStringLiteral("Active profile: Loading Profile…"));
    // QUuid prints lower-case digits inside braces, so the identifier has to convert to upper case
    // and drop the braces.
    EXPECT_EQ(rowIdentifier(QUuid(QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a"))),
              QStringLiteral("tessarine-profile-0A1B2C3D-0000-4000-8000-00000000000A"));
    EXPECT_EQ(rowAccessibleName(QStringLiteral("Work"), false), QStringLiteral("Work"));
    EXPECT_EQ(rowAccessibleName(QStringLiteral("Home"), true), QStringLiteral("Home, active profile"));
    EXPECT_EQ(emptySubtitle(false),
              QStringLiteral("Personal profiles are unavailable until they load successfully."));
    EXPECT_EQ(nameSheetTexts(false).confirm, QStringLiteral("Create Profile"));
    EXPECT_EQ(nameSheetTexts(true).title, QStringLiteral("Rename Profile"));
}

TEST(ProfilesPresenter, TheNameCanBeSubmittedOnlyInValidFormWhileIdle) {
    QString hundred(100, QLatin1Char('a'));
    struct Case {
        QString name;
        bool submitting;
        bool busy;
        bool expected;
    };
    // A hundred characters pass and 101 fail. Three spaces fail, yet "  Work  " passes, so blanks
    // around a name are tolerated but do not make one; a tab inside is refused. In the last two
    // rows a valid name is held back by either flag alone.
    std::vector<Case> cases = {
        {hundred, false, false, true},
        {hundred + "a", false, false, false},
        {QStringLiteral("   "), false, false, false},
        {QStringLiteral("  Work  "), false, false, true},
        {QStringLiteral("Wo\trk"), false, false, false},
        {QStringLiteral("Work"), true, false, false},
        {QStringLiteral("Work"), false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canSubmitName(c.name, c.submitting, c.busy), c.expected) << c.name.toStdString();
    }
}

} // namespace

TEST(ProfilesPresenter, TheOneErrorIsShownWhereTheUserActed) {
    using profilesPresenter::ErrorPlace;
    // The four rows are all the combinations of the two flags. An open name sheet wins whether or
    // not the profiles sheet is open too, and the main window gets the error only when both are
    // closed.
    const struct {
        bool profilesOpen;
        bool nameOpen;
        ErrorPlace place;
    } cases[] = {{false, false, ErrorPlace::mainWindow},
                 {true, false, ErrorPlace::profilesSheet},
                 {true, true, ErrorPlace::nameSheet},
                 {false, true, ErrorPlace::nameSheet}};
    for (const auto& c : cases) {
        EXPECT_EQ(profilesPresenter::errorPlace(c.profilesOpen, c.nameOpen), c.place)
            << c.profilesOpen << c.nameOpen;
    }
}
