/*
 * Brings the release detail into states worth looking at and saves a picture of each, once per
 * appearance. The fixture answers companion requests from prepared lists and runs on a scheduler
 * the test advances by hand, so a passing state such as a running download holds still for its
 * picture. The few checks make sure the intended state was reached; they don't judge the drawing.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "DetailFixture.h"
#include "ui/Library/Detail/SoftwareLibraryMediaChoiceView.h"

// Pictures of the release detail for people to look at (written when TESSARINE_SCREENSHOT_DIR is set).

using namespace detail_fixture;
namespace id = detailId;

// The appearance is part of every picture's name, so the second pass does not overwrite the first.
TEST(ReleaseDetailScreenshots, SingleDiskAndDiskSet) {
    inBothAppearances([](const QString& appearance) {
        DetailFixture single;
        single.select("archive.cafe");
        single.screenshot("library-detail-single-disk-" + appearance);
        EXPECT_TRUE(single.shown(id::installationCard));
        EXPECT_TRUE(single.shown(id::play));

        DetailFixture set(true);
        set.select("yarrowplus.star-hopper");
        set.screenshot("library-detail-disk-set-" + appearance);
        EXPECT_TRUE(set.shown(id::loadingInstructions));
    });
}

TEST(ReleaseDetailScreenshots, InstallingAndFailed) {
    inBothAppearances([](const QString& appearance) {
        DetailFixture f;
        // 61,440 of 161,280 bytes is about 38 percent, which leaves the bar visibly part filled.
        CompanionLibraryResponse installing = answerOf(true);
        installing.progress = SoftwareLibraryInstallProgress{
            SoftwareLibraryInstallProgress::Stage::downloading, 61'440, 161'280};
        CompanionLibraryResponse failed = statusAnswer(revision(1));
        failed.errorMessage =
            "Yarrow Rozo could not reach the download host. Check your connection and try again.";
        f.answers[Operation::install] = {installing};
        f.answers[Operation::installStatus] = {failed};
        f.select("archive.pinball");
        QTest::mouseClick(f.button(id::install), Qt::LeftButton);
        // The assertion leaves only this lambda, not the whole test.
        ASSERT_TRUE(spinUntil([&] { return f.model->installations().installProgress().has_value(); }));
        f.screenshot("library-detail-installing-" + appearance);
        // One poll interval on the manual clock triggers the status request, whose prepared answer
        // is the failure.
        f.scheduler.advance(library::LibraryInstallations::installPollInterval);
        ASSERT_TRUE(spinUntil([&] { return !f.model->installations().installingReleaseID(); }));
        f.screenshot("library-detail-failed-" + appearance);
    });
}

TEST(ReleaseDetailScreenshots, StartingMediaSheet) {
    inBothAppearances([](const QString& appearance) {
        DetailFixture f;
        // The install answer is already complete, so playing goes straight on to the disk members;
        // with several candidates the starting media sheet opens.
        f.answers[Operation::install] = {answerOf(false, "rel-cafe")};
        f.answers[Operation::diskMembers] = {membersAnswer(
            {"Cafe Musique (Side A).dsk", "Cafe Musique (Side B).dsk", "extras/Songbook.dsk"}, "rel-cafe")};
        f.select("archive.cafe");
        QTest::mouseClick(f.button(id::play), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return f.sheet() != nullptr; }));
        viewTest::settle();
        // Selects a row so that the picture shows the sheet with a choice made.
        f.sheet()->candidates()->item(1)->setSelected(true);
        viewTest::settle();
        viewTest::screenshot(f.sheet(), "library-starting-media-" + appearance);
        f.screenshot("library-detail-installed-" + appearance);
    });
}
