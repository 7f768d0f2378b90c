/*
 * Exercises the sheet that asks which disk to start from, first alone with recorded callbacks,
 * then inside the detail view with scripted companion answers. In the second group a click on play
 * leads to the sheet, and the model's pending media choice and the sheet must come and go
 * together. A chosen row leads to one export and one insertion, while Escape or a new catalog
 * revision ends the choice. Work in the model is asynchronous, so the tests let events settle
 * before they check that something did not happen.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "DetailFixture.h"
#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

using namespace detail_fixture;
namespace id = detailId;

namespace {
// Candidates keep the order of the paths, so item(1) in a test is the second path given. Both
// arguments are taken by value and moved into the choice.
library::LibraryMediaChoice choiceOf(std::vector<std::string> paths, std::string instructions) {
    library::LibraryMediaChoice choice{
        common::Uuid::random(), fixture::release("rel-cafe"), {}, {}, std::nullopt};
    for (auto& path : paths) {
        choice.candidates.push_back({std::move(path), "disk"});
    }
    choice.release.setup.instructions = std::move(instructions);
    return choice;
}

// A model that opened a starting-media choice of three disks for Café Musique.
struct Choosing : DetailFixture {
    // The answers are scripted before the release is selected, so each request on the way from
    // install through the member list to the export finds its reply ready.
    Choosing() {
        answers[Operation::install] = {answerOf(false, "rel-cafe")};
        answers[Operation::diskMembers] = {membersAnswer({"A.DSK", "disks/B.DSK", "C.DSK"}, "rel-cafe")};
        answers[Operation::exportDisk] = {exportAnswer("/exports/B.DSK")};
        select("archive.cafe");
    }

    bool openChoice() {
        QTest::mouseClick(button(id::play), Qt::LeftButton);
        // The sheet alone is not enough: the installation must also have stopped being reported as
        // running. A timeout returns false, which the callers turn into a fatal assertion before
        // they use the sheet pointer.
        if (!spinUntil([&] { return sheet() != nullptr && !model->installations().installingReleaseID(); })) {
            return false;
        }
        viewTest::settle();
        return true;
    }
};
} // namespace

TEST(SoftwareLibraryMediaChoiceView, NothingHappensUntilARowIsChosen) {
    std::vector<std::string> chosen;
    int cancelled = 0;
    SoftwareLibraryMediaChoiceView sheet(
        choiceOf({"A.DSK", "B.DSK", "C.DSK"}, "Boot the first disk."),
        [&](std::string path) { chosen.push_back(path); }, [&] { ++cancelled; });
    viewTest::present(&sheet);
    EXPECT_EQ(sheet.candidates()->count(), 3);
    EXPECT_TRUE(sheet.candidates()->selectedItems().isEmpty());
    EXPECT_FALSE(sheet.continueButton()->isEnabled());
    // Return goes to the sheet and then to the list, because either may have the focus; with no
    // row selected neither route may report a path.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(sheet.candidates(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(sheet.isVisible());

    sheet.candidates()->item(1)->setSelected(true);
    EXPECT_TRUE(sheet.continueButton()->isEnabled());
    QTest::keyClick(&sheet, Qt::Key_Return);
    // Comparing the whole vector checks the path and also that the callback ran just once.
    EXPECT_EQ(chosen, std::vector<std::string>{"B.DSK"});
    EXPECT_EQ(cancelled, 0);
    // The sheet stays until its owner ends the choice.
    EXPECT_TRUE(sheet.isVisible());
}

TEST(SoftwareLibraryMediaChoiceView, PathsInFullAndSixLinesOfInstructions) {
    const std::string longPath =
        "collections/a very long folder name/with more folders/STARTING-DISK-NUMBER-ONE.DSK";
    std::string instructions;
    // Twelve lines are twice the allowed six, so the label has to be limited to pass the height
    // check below.
    for (int line = 1; line <= 12; ++line) {
        instructions += "Step " + std::to_string(line) + ".\n";
    }
    SoftwareLibraryMediaChoiceView sheet(choiceOf({longPath, "B.DSK"}, instructions), {}, {});
    viewTest::present(&sheet);
    EXPECT_EQ(sheet.candidates()->item(0)->text().toStdString(), longPath);
    EXPECT_EQ(sheet.width(), 520);
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        if (label->text().startsWith("Step 1.")) {
            // The limit is measured in the label's own font, so it holds whatever font the test
            // machine uses.
            EXPECT_LE(label->height(), QFontMetrics(label->font()).lineSpacing() * 6);
        }
    }
}

TEST(StartingMediaPresentation, ChoosingTheSecondInsertsItOnce) {
    Choosing f;
    ASSERT_TRUE(f.openChoice());
    SoftwareLibraryMediaChoiceView* sheet = f.sheet();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->continueButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Return);
    // Settling first gives an export started by mistake time to show up in the count.
    f.settle();
    EXPECT_EQ(f.count(Operation::exportDisk), 0u);
    EXPECT_TRUE(f.model->installations().mediaChoice());

    sheet->candidates()->item(1)->setSelected(true);
    QTest::keyClick(sheet, Qt::Key_Return);
    // The choice is gone as soon as the key press returns, before the export has been waited for;
    // the insertion itself arrives later.
    EXPECT_FALSE(f.model->installations().mediaChoice());
    ASSERT_TRUE(spinUntil([&] { return f.inserted.size() == 1; }));
    viewTest::settle();
    EXPECT_EQ(f.count(Operation::exportDisk), 1u);
    // The member path keeps its folder, so the companion is asked for the listed path and not just
    // the file name.
    EXPECT_EQ(f.companion->requests.back().memberPath, "disks/B.DSK");
    EXPECT_EQ(f.sheet(), nullptr);
}

TEST(StartingMediaPresentation, EscapeClearsTheChoiceAndInsertsNothing) {
    Choosing f;
    ASSERT_TRUE(f.openChoice());
    // A row is selected first, so the test shows that Escape discards even a choice that was ready
    // to continue.
    f.sheet()->candidates()->item(2)->setSelected(true);
    QTest::keyClick(f.sheet(), Qt::Key_Escape);
    viewTest::settle();
    EXPECT_FALSE(f.model->installations().mediaChoice());
    EXPECT_EQ(f.sheet(), nullptr);
    f.settle();
    EXPECT_EQ(f.count(Operation::exportDisk), 0u);
    EXPECT_TRUE(f.inserted.empty());

    // A later choice opens a new sheet with nothing selected.
    f.asked.clear();
    ASSERT_TRUE(f.openChoice());
    EXPECT_TRUE(f.sheet()->candidates()->selectedItems().isEmpty());
}

TEST(StartingMediaPresentation, ANewCatalogRevisionClosesTheSheet) {
    Choosing f;
    ASSERT_TRUE(f.openChoice());
    // Status and snapshot both carry revision 2, so the refresh sees one consistent newer catalog.
    f.answers[Operation::status] = {statusAnswer(revision(2))};
    f.answers[Operation::snapshot] = {snapshotAnswer(revision(2))};
    QCoro::Task<> refresh = f.model->refreshCompanionCatalog();
    runToEnd(std::move(refresh));
    viewTest::settle();
    EXPECT_FALSE(f.model->installations().mediaChoice());
    EXPECT_EQ(f.sheet(), nullptr);
}
