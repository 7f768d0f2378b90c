/*
 * Checks the texts, identifiers and button states that the release detail's presenters compute,
 * without building a widget or starting an event loop. Release data goes in as JSON that a fixture
 * decodes, so oddly typed values reach the presenters the way catalog data would; the installation
 * card gets a plain struct of inputs instead. Most tests run a table of inputs and expected
 * results through one presenter function, streaming the row's name or input into the failure
 * message where it helps. The tests share no state, and each starts from a fresh fixture or
 * baseline.
 */
#include <gtest/gtest.h>

#include "DetailReleases.h"
#include "library/LibraryByteCount.h"
#include "ui/Library/Detail/InstallationCardPresenter.h"
#include "ui/Library/Detail/ReleaseHeadingPresenter.h"
#include "ui/Library/Detail/SetupCardPresenter.h"
#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

using Kind = InstallationCardState::Kind;
using Stage = SoftwareLibraryInstallProgress::Stage;

namespace {
// Expected sizes go through the library's own formatter, so these tests pin the wording around a
// size and not the way bytes are rounded or given a unit.
QString size(std::int64_t bytes) {
    return QString::fromStdString(library::fileSizeText(bytes));
}

// Edits the JSON of one fixture release and decodes it, rather than filling a struct, so a value
// of the wrong type can be tested too. The configuration is replaced as a whole: keys the fixture
// had there are gone unless the caller passes them.
library::SoftwareLibraryRelease withSetup(const nlohmann::json& configuration,
                                          std::optional<std::string> command,
                                          const std::string& instructions) {
    nlohmann::json release = fixture::releaseJSON("rel-cafe");
    release["setup"]["configuration"] = configuration;
    release["setup"]["instructions"] = instructions;
    if (command) {
        release["setup"]["command"] = *command;
    } else {
        // A missing command and an empty one are different inputs: nullopt removes the key, while
        // "" stays in the JSON as an empty string.
        release["setup"].erase("command");
    }
    return fixture::decodeRelease(release);
}

// The idle baseline: nothing installing, nothing installed, no error. Fields not set here keep
// their defaults, and the tables rely on that; the first enablement row, for example, expects
// installing to be possible without touching any input. The release ID matters, since a card shows
// progress only when installingReleaseID equals it.
InstallationCardState::Inputs cafe() {
    InstallationCardState::Inputs inputs;
    inputs.releaseID = "rel-cafe";
    inputs.byteSize = 161280;
    inputs.launchLabel = QStringLiteral("Download & Insert\u2026");
    inputs.installedLaunchLabel = QStringLiteral("Insert Disk\u2026");
    return inputs;
}
} // namespace

TEST(ReleaseHeadingPresenter, FavoriteNamesTheTitleAndFollowsTheState) {
    EXPECT_EQ(releaseDetail::favoriteHelp("Zork", false), "Add Zork to favorites");
    EXPECT_EQ(releaseDetail::favoriteAccessibleName(false), "Add Favorite");
    EXPECT_EQ(releaseDetail::favoriteSymbol(false), "heart");
    EXPECT_EQ(releaseDetail::favoriteHelp("Zork", true), "Remove Zork from favorites");
    EXPECT_EQ(releaseDetail::favoriteAccessibleName(true), "Remove Favorite");
    EXPECT_EQ(releaseDetail::favoriteSymbol(true), "heart.fill");
}

TEST(ReleaseHeadingPresenter, MediaSymbolsAndManualWording) {
    // The media type is matched exactly, including case: "sdc" gives the card symbol, but "SDC" is
    // unknown and falls back to the drive symbol that disks use.
    const std::vector<std::pair<std::string, QString>> media{
        {"cartridge", "memorychip"}, {"cassette", "recordingtape"},  {"sdc", "sdcard"},
        {"disk", "externaldrive"},   {"hard-disk", "externaldrive"}, {"SDC", "externaldrive"}};
    for (const auto& [type, symbol] : media) {
        EXPECT_EQ(releaseDetail::mediaIcon(type), symbol) << type;
    }
    // Only a ".txt" ending, in any case, turns the manual into instructions. A last path segment
    // of plain "txt" has no extension and stays a manual, as does an asset without an address.
    const std::vector<std::pair<std::optional<QString>, QString>> manuals{
        {QStringLiteral("https://h/dl/a/readme.txt"), "Read Instructions"},
        {QStringLiteral("https://h/dl/a/README.TXT"), "Read Instructions"},
        {QStringLiteral("file:///home/me/notes.Txt"), "Read Instructions"},
        {QStringLiteral("https://h/dl/a/manual.pdf"), "Read Manual"},
        {QStringLiteral("https://h/dl/a/txt"), "Read Manual"},
        {std::nullopt, "Read Manual"}};
    for (const auto& [url, label] : manuals) {
        library::SoftwareLibraryAsset asset;
        if (url) {
            asset.manualURL = QUrl(*url);
        }
        EXPECT_EQ(releaseDetail::manualButtonLabel(asset), label) << url.value_or("none").toStdString();
    }
}

TEST(ReleaseHeadingPresenter, EditionsListEveryReleaseOfTheTitle) {
    const library::SoftwareLibraryCatalog catalog = fixture::catalog();
    const library::SoftwareLibraryTitle& pinball = catalog.titles.at(0);
    ASSERT_TRUE(releaseDetail::showsEditionPicker(pinball));
    const auto choices = releaseDetail::editionChoices(pinball);
    // Stops the test here if the count is off, because the lines below index into the list.
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].releaseID, "rel-pin-disk");
    EXPECT_EQ(choices[0].identifier, "library-release-rel-pin-disk");
    // The label opens with the readable media name and a dash; only this start is pinned, not what
    // follows it.
    EXPECT_TRUE(choices[1].label.startsWith(QStringLiteral("Cassette \u2014 ")));
    EXPECT_FALSE(releaseDetail::showsEditionPicker(catalog.titles.at(3))); // one release: the media label
}

TEST(ReleaseHeadingPresenter, NotesAndLinks) {
    nlohmann::json release = fixture::releaseJSON("rel-cafe");
    // The 7 is not a string and is dropped without spoiling its neighbour. What remains of both
    // lists is joined by a blank line, compatibility notes before configuration requirements.
    release["setup"]["configuration"]["compatibility_notes"] = {"Needs 64K.", 7};
    release["setup"]["configuration"]["configuration_requirements"] = {"Use a CoCo 2."};
    EXPECT_EQ(releaseDetail::compatibilityText(fixture::decodeRelease(release).setup),
              QStringLiteral("Needs 64K.\n\nUse a CoCo 2."));
    // With no notes at all the result is empty, not an empty string, so a caller can leave the row
    // out.
    EXPECT_FALSE(releaseDetail::compatibilityText(fixture::release("rel-cafe").setup));

    // The folder is the address up to the slash before its last part, without query or fragment. A
    // source that already ends in a slash goes up one level: ".../files/games/" gives
    // ".../files/".
    const std::vector<std::pair<QString, QString>> folders{
        {"https://archive.example.org/files/games/cafe.zip", "https://archive.example.org/files/games/"},
        {"https://archive.example.org/files/games/", "https://archive.example.org/files/"},
        {"https://archive.example.org/cafe.zip?x=1#top", "https://archive.example.org/"}};
    for (const auto& [source, folder] : folders) {
        EXPECT_EQ(releaseDetail::archiveFolderURL(QUrl(source)).toString(), folder) << source.toStdString();
    }

    library::SoftwareLibraryRelease submission = fixture::release("rel-cafe");
    // Without a project address the link falls back to the release's source, while the release
    // notes link has no fallback and stays empty.
    EXPECT_EQ(releaseDetail::submissionProjectURL(submission), submission.sourceURL);
    EXPECT_FALSE(releaseDetail::releaseNotesURL(submission));
    // A project_url that is a number counts as missing, so the fallback to the source address
    // still applies.
    submission = fixture::withMetadata(submission, {{"origin", "direct_submission"}, {"project_url", 12}});
    EXPECT_EQ(releaseDetail::submissionProjectURL(submission), submission.sourceURL);
    // Once project_url is a string, both links use it.
    submission = fixture::withMetadata(submission, {{"project_url", "https://example.org/p"}});
    EXPECT_EQ(releaseDetail::submissionProjectURL(submission), QUrl("https://example.org/p"));
    EXPECT_EQ(releaseDetail::releaseNotesURL(submission), QUrl("https://example.org/p"));
}

// Each row changes the idle baseline and states the resulting kind and which of the three actions
// a user could click. The kind depends on whether this very release is installing, then on whether
// it is installed; another release's installation leaves the kind alone and only disables buttons.
TEST(InstallationCardPresenter, EnablementInEveryState) {
    struct Case {
        const char* name;
        std::function<void(InstallationCardState::Inputs&)> change;
        Kind kind;
        bool play;
        bool install;
        bool remove;
    };
    const std::vector<Case> cases{
        {"idle, not installed", [](auto&) {}, Kind::notInstalled, true, true, false},
        {"idle, installed", [](auto& i) { i.installed = true; }, Kind::installed, true, false, true},
        {"recovering, not installed", [](auto& i) { i.recoveringInstallations = true; }, Kind::notInstalled,
         false, false, false},
        // Recovering blocks installing and playing but not removing.
        {"recovering, installed",
         [](auto& i) {
             i.recoveringInstallations = true;
             i.installed = true;
         },
         Kind::installed, false, false, true},
        {"another release installing", [](auto& i) { i.installingReleaseID = "rel-pin-disk"; },
         Kind::notInstalled, false, false, false},
        {"another installing, installed",
         [](auto& i) {
             // Stricter than recovery: while another release installs, even removing an installed
             // copy is blocked.
             i.installingReleaseID = "rel-pin-disk";
             i.installed = true;
         },
         Kind::installed, false, false, false},
        {"launch busy", [](auto& i) { i.launchBusy = true; }, Kind::notInstalled, false, false, false},
        {"media choice open", [](auto& i) { i.mediaChoiceOpen = true; }, Kind::notInstalled, false, false,
         false},
        // Without a download address "Install Only" is off, but playing is left to the companion, which
        // may fetch it another way; only the busy and recovering rules hold the play button back.
        {"no download addresses", [](auto& i) { i.hasDownloadURLs = false; }, Kind::notInstalled, true, false,
         false},
        {"no download addresses, recovering",
         [](auto& i) {
             i.hasDownloadURLs = false;
             i.recoveringInstallations = true;
         },
         Kind::notInstalled, false, false, false},
        {"no download addresses, launch busy",
         [](auto& i) {
             i.hasDownloadURLs = false;
             i.launchBusy = true;
         },
         Kind::notInstalled, false, false, false},
        {"no download addresses, installed",
         [](auto& i) {
             // A missing download address affects only fetching. The copy already on disk can
             // still be played and removed.
             i.hasDownloadURLs = false;
             i.installed = true;
         },
         Kind::installed, true, false, true},
        {"this release installing, installed",
         [](auto& i) {
             // The ID equals the card's own release, so the kind is installing although installed
             // is also true; progress takes precedence over the installed view.
             i.installingReleaseID = "rel-cafe";
             i.installed = true;
         },
         Kind::installing, false, false, false},
    };
    for (const Case& c : cases) {
        // A new copy for every row, so that one row's change can't leak into the next.
        InstallationCardState::Inputs inputs = cafe();
        c.change(inputs);
        const InstallationCardState state = InstallationCardState::from(inputs);
        EXPECT_EQ(state.kind, c.kind) << c.name;
        // Shown and enabled are checked together because a hidden button may carry any enabled
        // flag. A row's false therefore means "cannot be clicked", whichever of the two flags
        // caused it.
        EXPECT_EQ(state.showsPlay && state.playEnabled, c.play) << c.name;
        // The install button is tied to the kind instead of a flag of its own, so the kind takes
        // the place of the shown flag here.
        EXPECT_EQ(state.kind == Kind::notInstalled && state.installEnabled, c.install) << c.name;
        EXPECT_EQ(state.showsRemove && state.removeEnabled, c.remove) << c.name;
    }
}

TEST(InstallationCardPresenter, WordingOfEachState) {
    InstallationCardState state = InstallationCardState::from(cafe());
    EXPECT_EQ(state.playLabel, "Download & Insert\u2026");
    EXPECT_EQ(state.installLabel, "Install Only");
    EXPECT_EQ(state.installIdentifier, "library-install");
    EXPECT_EQ(state.downloadText, size(161280) + " download \u00b7 Does not start the software");
    EXPECT_FALSE(state.error);

    // An error on a release that is not installed turns the install button into a retry: label and
    // identifier change together, and it stays enabled so the user can act on the message.
    InstallationCardState::Inputs failed = cafe();
    failed.error = QStringLiteral("Yarrow Rozo could not reach the download host.");
    state = InstallationCardState::from(failed);
    EXPECT_EQ(state.installLabel, "Try Again");
    EXPECT_EQ(state.installIdentifier, "library-retry-install");
    EXPECT_EQ(state.error, failed.error);
    EXPECT_TRUE(state.installEnabled);

    InstallationCardState::Inputs installed = cafe();
    installed.installed = true;
    installed.error = QStringLiteral("The removal failed.");
    state = InstallationCardState::from(installed);
    // The installed card takes installedLaunchLabel, where the idle card above took launchLabel.
    EXPECT_EQ(state.playLabel, "Insert Disk\u2026");
    EXPECT_TRUE(state.showsRemove);
    EXPECT_FALSE(state.showsPersonalNote);
    EXPECT_EQ(state.error, installed.error); // the error row stays in every state

    // An installed personal release shows a note in place of the Remove button, so the two flags
    // swap.
    installed.isPersonal = true;
    state = InstallationCardState::from(installed);
    EXPECT_FALSE(state.showsRemove);
    EXPECT_TRUE(state.showsPersonalNote);
}

// The bar's value is received divided by total, held between 0 and 1: 40,000 of 160,000 gives
// 0.25, 300 of 100 gives 1.0, and -50 of 100 gives 0.0. A total of zero or less gives no value.
TEST(InstallationCardPresenter, ProgressOfARunningInstallation) {
    struct Case {
        std::optional<SoftwareLibraryInstallProgress> progress;
        QString title;
        std::optional<double> value;
        // Set only in the downloading stage; the other stages show a title alone. The text keeps
        // the received count as reported, so 300 of 100 is not cut to 100, but a negative total is
        // written as zero.
        std::optional<QString> bytes;
    };
    // The first row is an installation that has started but not yet reported: a title and a
    // spinner, with no numbers.
    const std::vector<Case> cases{
        {std::nullopt, "Preparing download\u2026", std::nullopt, std::nullopt},
        {SoftwareLibraryInstallProgress{Stage::downloading, 40'000, 160'000}, "Downloading\u2026", 0.25,
         size(40'000) + " of " + size(160'000)},
        // No usable total: the spinner, and zero bytes as the total.
        {SoftwareLibraryInstallProgress{Stage::downloading, 5'000, 0}, "Downloading\u2026", std::nullopt,
         size(5'000) + " of " + size(0)},
        {SoftwareLibraryInstallProgress{Stage::downloading, 5'000, -1}, "Downloading\u2026", std::nullopt,
         size(5'000) + " of " + size(0)},
        {SoftwareLibraryInstallProgress{Stage::downloading, 300, 100}, "Downloading\u2026", 1.0,
         size(300) + " of " + size(100)},
        {SoftwareLibraryInstallProgress{Stage::verifying, -50, 100}, "Checking download\u2026", 0.0,
         std::nullopt},
        {SoftwareLibraryInstallProgress{Stage::extracting, 100, 100}, "Unpacking\u2026", 1.0, std::nullopt},
        {SoftwareLibraryInstallProgress{Stage::preparing, 0, 0}, "Preparing your copy\u2026", std::nullopt,
         std::nullopt},
        {SoftwareLibraryInstallProgress{Stage::complete, 0, 0}, "Finishing installation\u2026", std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        InstallationCardState::Inputs inputs = cafe();
        // Progress appears only if the installing release is the card's own; with another ID the
        // kind would not be installing.
        inputs.installingReleaseID = "rel-cafe";
        inputs.progress = c.progress;
        const InstallationCardState state = InstallationCardState::from(inputs);
        EXPECT_EQ(state.kind, Kind::installing) << c.title.toStdString();
        EXPECT_EQ(state.progressTitle, c.title);
        EXPECT_EQ(state.progressValue, c.value) << c.title.toStdString();
        EXPECT_EQ(state.bytesText, c.bytes) << c.title.toStdString();
    }
}

TEST(SetupCardPresenter, ProfilesAndMachine) {
    // Known profiles have fixed names and are matched by exact case. Others are split at hyphens
    // and each word gets one capital followed by lower case, so "os9-LEVEL-two" becomes "Os9 Level
    // Two". "Disk-Basic" misses the known "disk-basic" and therefore reads "Disk Basic", not "Disk
    // BASIC".
    const std::vector<std::pair<std::string, QString>> profiles{
        {"rom-cartridge", "ROM Cartridge"},
        {"disk-basic", "Disk BASIC"},
        {"hard-drive-basic", "Hard Drive BASIC"},
        {"hard-basic", "Hard Drive BASIC"},
        {"coco-sdc", "CoCo SDC"},
        {"nitros9", "NitrOS-9"},
        {"super-extended-basic", "Super Extended Basic"},
        {"os9-LEVEL-two", "Os9 Level Two"},
        {"Disk-Basic", "Disk Basic"}};
    for (const auto& [profile, name] : profiles) {
        EXPECT_EQ(setupCard::profileName(profile), name) << profile;
    }
    // From 1024 KB up the value is shown in whole megabytes, rounded down: 1536 / 1024 is 1.5 and
    // reads "1 MB RAM". At 1023 it is still kilobytes.
    const std::vector<std::pair<std::int64_t, QString>> memory{{512, "512 KB RAM"},   {64, "64 KB RAM"},
                                                               {1023, "1023 KB RAM"}, {1024, "1 MB RAM"},
                                                               {1536, "1 MB RAM"},    {2048, "2 MB RAM"}};
    for (const auto& [kib, text] : memory) {
        EXPECT_EQ(setupCard::memoryText(kib), text) << kib;
    }
    EXPECT_EQ(
        setupCard::machineLine(withSetup({{"processor", "6309"}, {"ram_kib", 512}}, std::nullopt, "x").setup),
        QStringLiteral("6309 CPU \u00b7 512 KB RAM"));
    // With one part missing the other stands alone, without a separator.
    EXPECT_EQ(setupCard::machineLine(withSetup({{"ram_kib", 1536}}, std::nullopt, "x").setup),
              QStringLiteral("1 MB RAM"));
    // A fractional ram_kib is not accepted as a size, and with no processor either there is no
    // line at all.
    EXPECT_FALSE(setupCard::machineLine(withSetup({{"ram_kib", 1.5}}, std::nullopt, "x").setup));
}

TEST(SetupCardPresenter, CommandAndInstructions) {
    // Carriage returns, the guest's Enter key, become line breaks, and white space at both ends is
    // trimmed. A command with nothing left, such as " \r ", counts as no command, just like a
    // missing one.
    const std::vector<std::pair<std::optional<std::string>, std::optional<QString>>> commands{
        {"DOS\r", "DOS"},       {"LOADM\"GAME\"\rEXEC\r", "LOADM\"GAME\"\nEXEC"},
        {"  RUN\r\n", "RUN"},   {"", std::nullopt},
        {" \r ", std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& [command, shown] : commands) {
        EXPECT_EQ(setupCard::commandText(withSetup({}, command, "x").setup), shown)
            << command.value_or("none");
    }
    // The last paragraph repeats the command. It is cut when the setup has a command, since that
    // is shown separately.
    const std::string instructions = "Insert the disk.\n\nGuest command: DOS";
    EXPECT_EQ(setupCard::loadingInstructions(withSetup({}, "DOS\r", instructions), true, false),
              "Insert the disk.");
    // Without a command box the paragraph stays, so nothing is lost.
    EXPECT_EQ(setupCard::loadingInstructions(withSetup({}, std::nullopt, instructions), true, false),
              QString::fromStdString(instructions));
    // Empty instructions give a fixed sentence, so the card does not show a blank section.
    EXPECT_EQ(setupCard::loadingInstructions(withSetup({}, "DOS\r", ""), true, false),
              "Loading instructions are not yet available for this edition.");
}

TEST(SetupCardPresenter, ADiskSetListsItsDrives) {
    // The fixture's disk list, member lists and digests agree in names and order, with targets
    // disk0 to disk2, which is why A, B and C are expected on drives 0, 1 and 2.
    const library::SoftwareLibraryRelease release = detail_fixture::threeDiskRelease();
    // For a disk set used with the companion, the text is generated: an introduction naming the
    // command, a blank line, then one line per drive. The setup's own instructions are not used.
    EXPECT_EQ(setupCard::loadingInstructions(release, true, false),
              "Insert each disk into the corresponding Tessarine slot. Then enter DOS on your CoCo.\n\n"
              "Drive 0  A.DSK\nDrive 1  B.DSK\nDrive 2  C.DSK");
    // The last argument swaps only the introduction, to wording that names the Insert Disk Set
    // button; the drive list stays the same.
    EXPECT_EQ(
        setupCard::loadingInstructions(release, true, true),
        "Insert Disk Set mounts a separate writable copy of each disk in its assigned Tessarine slot. Then "
        "enter DOS on your CoCo.\n\nDrive 0  A.DSK\nDrive 1  B.DSK\nDrive 2  C.DSK");
    // Without the companion the setup's own instructions show.
    EXPECT_EQ(setupCard::loadingInstructions(release, false, false),
              QString::fromStdString(release.setup.instructions));
}

TEST(SetupCardPresenter, ControlsNameTheirSource) {
    nlohmann::json release = fixture::releaseJSON("rel-cafe");
    // The right side is written first, yet the left row is expected first: row order does not
    // follow the order in this source. A plain string is shown as it is, while an object with
    // suggested_input is turned into a sentence that names the Archive as its source.
    release["setup"]["configuration"]["controls"] = {{"right", {{"suggested_input", "keyboard-joystick"}}},
                                                     {"left", "Use the left joystick."}};
    const auto rows = setupCard::controlRows(fixture::decodeRelease(release));
    // Both rows must exist before they are indexed below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (setupCard::ControlRow{"left", "Use the left joystick.", "library-controls-left"}));
    EXPECT_EQ(rows[1].text, "Right joystick: keyboard control suggested by the Archive.");
}

TEST(StartingMediaPresenter, ContinueNeedsAChoice) {
    // The sheet can't continue until a disk is picked; no choice is made on the user's behalf.
    EXPECT_FALSE(startingMedia::continueEnabled(std::nullopt));
    EXPECT_TRUE(startingMedia::continueEnabled(std::string("B.DSK")));
}
