/*
 * Tests the detail pane as a user meets it: a title is selected, widgets are found by identifier
 * and clicked, and the visible result is read back. A click may send an operation to the
 * companion, which the fixture answers from lists filled beforehand; status polls run only when
 * the test advances the scheduler. Tests therefore wait for the model to reach a state, let the
 * view settle, and only then look at widgets. Model changes can rebuild the column, so widgets are
 * looked up again afterwards instead of keeping old pointers.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include "DetailFixture.h"
#include "TemporaryFolder.h"
#include "library/LibraryByteCount.h"
#include "ui/Kit/DisclosureGroup.h"
#include "ui/Kit/ItemIdentifier.h"
#include "ui/Kit/SymbolLabel.h"
#include "ui/Library/Detail/ReleaseDetailView.h"
#include "ui/Library/Detail/SetupCard.h"
#include "ui/Library/Manual/ManualIdentifiers.h"

using namespace detail_fixture;
namespace id = detailId;

namespace {
SoftwareLibraryInstallProgress downloading(std::int64_t received, std::int64_t total) {
    return {SoftwareLibraryInstallProgress::Stage::downloading, received, total};
}

// Progress is attached to the answer for an installation that is still running, so the model keeps
// polling after it.
CompanionLibraryResponse progressAnswer(SoftwareLibraryInstallProgress progress) {
    CompanionLibraryResponse answer = answerOf(true);
    answer.progress = progress;
    return answer;
}

// The error message travels on an otherwise ordinary status answer for revision 1.
CompanionLibraryResponse failure(const std::string& message) {
    CompanionLibraryResponse answer = statusAnswer(revision(1));
    answer.errorMessage = message;
    return answer;
}

// Reads both label classes the column uses. Any other widget, and a null pointer from a failed
// lookup, gives an empty string, because qobject_cast accepts null; a missing label then fails the
// comparison instead of crashing.
QString text(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* symbol = qobject_cast<SymbolLabel*>(widget)) {
        return symbol->text();
    }
    return {};
}
} // namespace

TEST(ReleaseDetailPane, ShowsThePlaceholderUntilATitleIsChosen) {
    DetailFixture f;
    // Clears the selection explicitly, so the test does not depend on what the model selected at
    // the start.
    f.model->setSelection(std::nullopt);
    viewTest::settle();
    EXPECT_TRUE(f.shown(id::placeholder));
    EXPECT_EQ(f.pane->detail(), nullptr);
    f.select("archive.cafe");
    ASSERT_NE(f.pane->detail(), nullptr);
    EXPECT_EQ(f.find<QLabel>(id::title)->text(), QStringLiteral("Caf\u00e9 Musique"));
    EXPECT_FALSE(f.shown(id::placeholder));
}

TEST(ReleaseDetailPane, TheFavoriteFollowsTheChoices) {
    // The title is renamed in the snapshot, so the tooltip can match only if the name comes from
    // the catalog.
    DetailFixture f(false, snapshotOf(catalogWithTitleName("archive.cafe", "Zork")));
    f.select("archive.cafe");
    auto* heart = f.find<QToolButton>(id::favorite);
    EXPECT_EQ(heart->toolTip(), "Add Zork to favorites");
    EXPECT_EQ(heart->accessibleName(), "Add Favorite");
    QTest::mouseClick(heart, Qt::LeftButton);
    f.settle();
    EXPECT_TRUE(f.model->state().isFavorite("archive.cafe"));
    // Looked up again because the change of state may have replaced the button.
    heart = f.find<QToolButton>(id::favorite);
    EXPECT_EQ(heart->toolTip(), "Remove Zork from favorites");
    EXPECT_EQ(heart->accessibleName(), "Remove Favorite");
    // One click must send exactly one request to the companion.
    EXPECT_EQ(f.count(Operation::setFavorite), 1u);
}

TEST(ReleaseDetailPane, SectionsOfAnArchiveReleaseAndItsLinks) {
    // The library shows disk releases only: the cassette edition becomes a second disk edition.
    nlohmann::json catalog = fixture::catalogJSON();
    catalog["titles"][0]["releases"][1]["mediaType"] = "disk";
    DetailFixture f(false, snapshotOf(catalog.dump()));
    f.select("archive.pinball");
    ASSERT_NE(f.pane->detail(), nullptr);
    ASSERT_EQ(f.find<QLabel>(id::title)->text(), "Pinball Deluxe");
    // Two editions: the picker, its choices tagged by release.
    auto* picker = f.find<QComboBox>(id::releasePicker);
    ASSERT_NE(picker, nullptr);
    // The title has three releases in the catalog; the one that is still not a disk is left out of
    // the picker.
    ASSERT_EQ(picker->count(), 2);
    EXPECT_EQ(picker->itemData(0, itemIdentifierRole).toString(), "library-release-rel-pin-disk");
    // The identifier has an item role of its own. The accessible description stays unset, so a
    // screen reader does not read the identifier aloud.
    EXPECT_EQ(picker->itemData(0, Qt::AccessibleDescriptionRole), QVariant());
    EXPECT_TRUE(f.shown(id::archiveLink));
    EXPECT_TRUE(f.shown(id::closingNote));
    EXPECT_FALSE(f.shown(id::exclusive));

    // Choosing another edition makes it the preferred release and rebuilds the column for it.
    picker->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // to stand for the click.
    emit picker->activated(1);
    // The new preference takes effect through a filter pass. Until that has finished, the pane may
    // still show the old edition.
    ASSERT_TRUE(f.finishFilterPass());
    viewTest::settle();
    ASSERT_NE(f.pane->detail(), nullptr);
    EXPECT_EQ(f.pane->detail()->release().id, f.model->selectedRelease()->id);
    // The ID still ends in "cas" because the test changed only the media type of this release.
    EXPECT_EQ(f.model->state().preferredReleaseID("archive.pinball"), "rel-pin-cas");

    // The archive link opens the release's folder in the browser.
    f.context->openedUrls.clear();
    QTest::mouseClick(f.button(id::archiveLink), Qt::LeftButton);
    ASSERT_EQ(f.context->openedUrls.size(), 1);
    // The trailing slash shows that the folder was opened and not the archive file itself.
    EXPECT_TRUE(f.context->openedUrls[0].toString().endsWith(QLatin1Char('/')));
}

TEST(ReleaseDetailPane, LinksOtherThanWebAddressesAreNotOpened) {
    nlohmann::json catalog = fixture::catalogJSON();
    for (auto& title : catalog["titles"]) {
        if (title["id"] == "archive.cafe") {
            title["releases"][0]["metadata"]["origin"] = "direct_submission";
            // An address with a file scheme, taken from catalog data. The link is still shown, but
            // a click must neither open it nor raise an alert.
            title["releases"][0]["metadata"]["project_url"] = "file:///etc/passwd";
        }
    }
    DetailFixture f(false, snapshotOf(catalog.dump()));
    f.select("archive.cafe");
    ASSERT_TRUE(f.shown(id::submissionLink));
    QTest::mouseClick(f.button(id::submissionLink), Qt::LeftButton);
    EXPECT_TRUE(f.context->openedUrls.isEmpty());
    EXPECT_TRUE(f.context->alerts.isEmpty());
}

TEST(ReleaseDetailPane, ProgressThenAFailureKeptUntilRetried) {
    DetailFixture f;
    // The install request is answered with a quarter of the download done; the failure waits in
    // the status list until the first poll.
    f.answers[Operation::install] = {progressAnswer(downloading(40'000, 160'000))};
    f.answers[Operation::installStatus] = {failure("Yarrow Rozo could not reach the download host.")};
    f.select("archive.cafe");
    auto* install = f.button(id::install);
    ASSERT_TRUE(install->isEnabled());
    QTest::mouseClick(install, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return f.model->installations().installProgress().has_value(); }));
    viewTest::settle();
    EXPECT_EQ(text(f.find(id::installStatus)), "Downloading\u2026");
    auto* bar = f.find<QProgressBar>(id::installProgress);
    // Visibility is asked relative to the pane, so the answer does not depend on whether the
    // window itself is on screen.
    EXPECT_TRUE(bar->isVisibleTo(f.pane));
    // The bar counts in thousandths: 40,000 / 160,000 is 0.25, hence 250.
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 250);
    EXPECT_EQ(text(f.find(id::installBytes)), QString::fromStdString(library::fileSizeText(40'000)) + " of " +
                                                  QString::fromStdString(library::fileSizeText(160'000)));
    EXPECT_TRUE(f.shown(id::cancelInstall));
    // While the installation runs, Cancel is offered and the play button is hidden.
    EXPECT_FALSE(f.shown(id::play));

    // The status poll fails: the message stays in the card, with "Try Again".
    f.scheduler.advance(library::LibraryInstallations::installPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
    viewTest::settle();
    ASSERT_TRUE(f.shown(id::installError));
    EXPECT_EQ(text(f.find(id::installError)), "Yarrow Rozo could not reach the download host.");
    // The retry button has its own identifier, so finding it also proves that the card left its
    // plain install state.
    auto* retry = f.button(id::retryInstall);
    EXPECT_EQ(retry->text(), "Try Again");
    EXPECT_TRUE(retry->isEnabled());
    EXPECT_TRUE(f.shown(id::play));

    // Looking at another title and back keeps it.
    f.select("archive.pinball");
    f.select("archive.cafe");
    EXPECT_TRUE(f.shown(id::installError));

    // Retrying clears it while the new installation runs.
    f.answers[Operation::installStatus] = {answerOf(false, "rel-cafe")};
    f.asked.clear();
    QTest::mouseClick(f.button(id::retryInstall), Qt::LeftButton);
    viewTest::settle();
    EXPECT_FALSE(f.shown(id::installError));
    EXPECT_EQ(text(f.find(id::installStatus)), "Downloading\u2026");
    f.scheduler.advance(library::LibraryInstallations::installPollInterval);
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
    viewTest::settle();
    // The finished installation changes the whole card: status text, play label and Remove button,
    // with no trace of the earlier error.
    EXPECT_EQ(text(f.find(id::installStatus)), "Installed");
    EXPECT_EQ(f.button(id::play)->text(), "Insert Disk\u2026");
    EXPECT_TRUE(f.shown(id::remove));
    EXPECT_FALSE(f.shown(id::installError));
}

// A release whose catalog entry lists no download address: "Install Only" is off, playing asks the
// companion, and its refusal appears in the card, with the play button still there to try again.
TEST(ReleaseDetailPane, PlayingAReleaseWithoutAddressesShowsTheCompanionsRefusalInTheCard) {
    DetailFixture f;
    f.answers[Operation::install] = {failure("Yarrow Rozo has no copy of this disk to install.")};
    f.select("personal:5f0c3a9e-0000-4000-8000-000000000001:title:blank");
    EXPECT_FALSE(f.button(id::install)->isEnabled());
    auto* play = f.button(id::play);
    ASSERT_TRUE(play->isEnabled());
    QTest::mouseClick(play, Qt::LeftButton);
    // Wait for the error first: an empty installingReleaseID is also true before an installation
    // has begun, so on its own it would not show that the refusal arrived.
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installationErrors().empty(); }));
    ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
    viewTest::settle();
    ASSERT_TRUE(f.shown(id::installError));
    EXPECT_EQ(text(f.find(id::installError)), "Yarrow Rozo has no copy of this disk to install.");
    // The refusal is recorded as an installation error, which the card shows, and not as a launch
    // error as well.
    EXPECT_FALSE(f.model->installations().launchError());
    EXPECT_TRUE(f.shown(id::play));
    EXPECT_TRUE(f.button(id::play)->isEnabled());
}

// Show Files opens the installation's folder only when the companion named an existing folder on
// this computer; any other address it sent is refused with an alert and never opened.
TEST(ReleaseDetailPane, InstalledReleaseRevealsItsFolderOnlyAndAsksForRemoval) {
    TemporaryFolder folder;
    const QString file = QString::fromStdString(folder.file("readme.txt"));
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. The file has to exist, so that its row is refused for not being a folder and
    // not for being missing.
    QFile(file).open(QIODevice::WriteOnly);
    const QUrl installed = QUrl::fromLocalFile(QString::fromStdString(folder.path().string()));
    struct Case {
        const char* name;
        QUrl sent;
        bool opens;
    };
    const Case cases[] = {
        {"folder", installed, true},
        {"file", QUrl::fromLocalFile(file), false},
        {"missing folder", QUrl::fromLocalFile(file + QStringLiteral(".gone")), false},
        {"web address", QUrl("https://example.test/installed"), false},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so the recorded addresses and alerts start empty and can be
        // compared exactly.
        DetailFixture f;
        f.answers[Operation::install] = {answerOf(false, "rel-cafe", c.sent)};
        f.select("archive.cafe");
        QTest::mouseClick(f.button(id::install), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); })) << c.name;
        viewTest::settle();
        // Queues the answer for a possible alert: 0 picks its first button. In the row that opens
        // the folder no alert appears.
        f.context->alertAnswers = {0};
        QTest::mouseClick(f.button(id::reveal), Qt::LeftButton);
        EXPECT_EQ(f.context->openedUrls, c.opens ? QList<QUrl>{installed} : QList<QUrl>{}) << c.name;
        ASSERT_EQ(f.context->alerts.size(), c.opens ? 0 : 1) << c.name;
        if (!c.opens) {
            EXPECT_EQ(f.context->alerts[0].title, "The folder could not be shown") << c.name;
        }
        if (c.opens) {
            // Without a file manager the folder's path is shown, and Copy Path copies it.
            f.context->openSucceeds = false;
            f.context->alertAnswers = {0};
            QTest::mouseClick(f.button(id::reveal), Qt::LeftButton);
            // The successful opening before raised no alert, so the one counted here belongs to
            // this second click.
            ASSERT_EQ(f.context->alerts.size(), 1) << c.name;
            EXPECT_EQ(f.context->alerts[0].buttons.value(0), "Copy Path");
            EXPECT_EQ(f.context->copiedTexts, QStringList{platform::openFailureText(installed)});
            std::vector<std::string> removals;
            // The pane only asks for removal through a signal and leaves the work to its owner.
            // Passing the pane as context ends the connection with it.
            QObject::connect(
                f.pane, &ReleaseDetailPane::removeRequested, f.pane,
                [&](const library::SoftwareLibraryRelease& release) { removals.push_back(release.id); });
            QTest::mouseClick(f.button(id::remove), Qt::LeftButton);
            EXPECT_EQ(removals, std::vector<std::string>{"rel-cafe"});
        }
    }
}

TEST(ReleaseDetailPane, ADiskSetHasNoClosingNote) {
    DetailFixture f(true);
    f.select("yarrowplus.star-hopper");
    EXPECT_TRUE(f.shown(id::exclusive));
    EXPECT_TRUE(f.shown(id::onlineManual));
    EXPECT_FALSE(f.shown(id::closingNote));
    // The play button speaks of a disk set here, where a single disk has "Download & Insert".
    EXPECT_EQ(f.button(id::play)->text(), "Download & Insert Disk Set\u2026");
    // Only the end is compared: the drive list closes the text, whatever introduction stands
    // before it.
    EXPECT_TRUE(text(f.find(id::loadingInstructions)).endsWith("Drive 0  STAR1.DSK\nDrive 1  STAR2.DSK"));
    EXPECT_EQ(text(f.find(id::loadingCommand)), "DOS");
    EXPECT_EQ(text(f.find(id::profile)), "Disk BASIC");
    EXPECT_EQ(text(f.find(id::machine)), QStringLiteral("6809 CPU \u00b7 512 KB RAM"));
}

TEST(SetupCard, ThreeDisksListTheirDrives) {
    // The card is built directly, without pane or model, with the flags the presenter test uses;
    // this shows that the widget displays the generated text unchanged.
    SetupCard card(threeDiskRelease(), true, false);
    EXPECT_EQ(text(viewTest::find(&card, id::loadingInstructions)),
              "Insert each disk into the corresponding Tessarine slot. Then enter DOS on your CoCo.\n\n"
              "Drive 0  A.DSK\nDrive 1  B.DSK\nDrive 2  C.DSK");
}

TEST(ReleaseDetailPane, SlotsOfOtherViewsTakeTheirPlaces) {
    DetailFixture f;
    std::vector<std::string> read;
    ReleaseDetailSections sections;
    // The section is a factory: the pane passes the release and a parent, and the returned widget
    // belongs to that parent.
    sections.facts = [](const library::SoftwareLibraryRelease& release, const library::SoftwareLibraryTitle&,
                        QWidget* parent) {
        auto* facts = new QLabel(QString::fromStdString(release.name), parent);
        facts->setObjectName("facts");
        return facts;
    };
    sections.readManual = [&](const library::SoftwareLibraryAsset& asset) { read.push_back(asset.id); };
    // Set before the title is selected, so that the column is built with these sections from the
    // start.
    f.pane->setSections(sections);
    f.select("yarrowplus.star-hopper");
    auto* details = f.find(id::details);
    EXPECT_FALSE(f.shown("facts")); // collapsed at first
    // The group's header is its tool button; clicking it unfolds the content.
    QTest::mouseClick(details->findChild<QToolButton*>(), Qt::LeftButton);
    EXPECT_TRUE(f.shown("facts"));
    QTest::mouseClick(f.button(id::readManual), Qt::LeftButton);
    // The click reaches the callback given in the sections, once.
    EXPECT_EQ(read.size(), 1u);
}

TEST(ReleaseDetailPane, TheManualReadersSectionsAreInTheColumn) {
    DetailFixture f;
    // No sections were set here, so this is the column with the pane's own defaults, where a click
    // on the manual button comes out as the manualRequested signal.
    f.select("archive.pinball");
    EXPECT_TRUE(f.shown(manualIds::manualsList));
    int requested = 0;
    QObject::connect(f.pane, &ReleaseDetailPane::manualRequested, f.pane, [&] { ++requested; });
    QTest::mouseClick(f.button(id::readManual), Qt::LeftButton);
    EXPECT_EQ(requested, 1);
    EXPECT_TRUE(f.shown(id::details));
}

TEST(DisclosureGroup, ShowsItsTitleAsWrittenAndStartsCollapsed) {
    auto* content = new QLabel(QStringLiteral("facts"));
    DisclosureGroup group(QStringLiteral("Edition & source details"), content, 10);
    viewTest::present(&group);
    // The ampersand is doubled, so that it is drawn and is no mnemonic.
    EXPECT_EQ(group.titleButton()->text(), "Edition && source details");
    // The accessible name is not drawn and has no mnemonics, so it keeps the single ampersand.
    EXPECT_EQ(group.titleButton()->accessibleName(), "Edition & source details");
    EXPECT_FALSE(content->isVisible());
    QTest::mouseClick(group.titleButton(), Qt::LeftButton);
    EXPECT_TRUE(content->isVisible());
}

// A new catalog revision rebuilds the column; the details group stays as the user left it for the
// same release, and another release starts with it folded.
TEST(ReleaseDetailPane, TheDetailsGroupKeepsItsStateAcrossCatalogRevisions) {
    DetailFixture f;
    f.select("archive.pinball");
    auto* details = f.find<DisclosureGroup>(id::details);
    QTest::mouseClick(details->titleButton(), Qt::LeftButton);
    ASSERT_TRUE(details->isExpanded());
    // Kept only to compare addresses after the refresh; the rebuild may destroy the view, so it
    // must not be dereferenced later.
    const ReleaseDetailView* before = f.pane->detail();
    // Status and snapshot both carry revision 2. The status tells the model that its catalog is
    // out of date, and the snapshot supplies the newer one.
    f.answers[Operation::status] = {statusAnswer(revision(2))};
    f.answers[Operation::snapshot] = {snapshotAnswer(revision(2))};
    runToEnd(f.model->refreshCompanionCatalog());
    viewTest::settle();
    // A different view proves that the column was rebuilt; otherwise the open group below would
    // show nothing about keeping its state.
    ASSERT_NE(f.pane->detail(), before);
    EXPECT_TRUE(f.find<DisclosureGroup>(id::details)->isExpanded());
    f.select("archive.cafe");
    // The group is checked only if this release has one; without it there is nothing that could
    // have stayed open.
    if (auto* other = f.pane->findChild<DisclosureGroup*>(id::details)) {
        EXPECT_FALSE(other->isExpanded());
    }
}
