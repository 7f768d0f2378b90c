/*
 * Drives the profiles view, its dialog and the name sheet against a real workspace model and
 * checks what the user would see. Actions go in through clicks, keys or the widgets' own methods,
 * the model answers asynchronously, and the test then waits for the model before it looks at the
 * widgets. Two waits are therefore common: waitUntil() for the model's state, then settle() for
 * the widgets that follow it. The model holds a single error that both sheets can show, and
 * several tests check which of them shows it and when it is cleared.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/ScaledType.h"
#include "ui/Kit/TessarineButton.h"
#include "ui/Profiles/ElidedLabel.h"
#include "ui/Profiles/ProfileIdentifiers.h"
#include "ui/Profiles/ProfilesPresenter.h"
#include "ui/Profiles/ProfilesSheetDialog.h"
#include "ui/Profiles/TessarineProfileNameSheet.h"
#include "ui/Profiles/TessarineProfilesView.h"

namespace {

using namespace workspaceTesting;

// Runs the event loop until done() holds (the model's work runs on other threads).
template <typename Done> void waitUntil(Done done) {
    // The wait gives up after 20000 ms without reporting a failure, so the expectations after each
    // call have to catch a timeout. Each pass handles events for at most about 20 ms before the
    // condition and the deadline are looked at again.
    QElapsedTimer deadline;
    deadline.start();
    while (!done() && deadline.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

// Adds nothing to the model fixture; the separate class gives these tests a suite name of their
// own.
class ProfilesSheetTest : public WorkspaceModelTest {};

TEST_F(ProfilesSheetTest, OneProfileCannotBeDeletedAndTheActiveRowIsSelected) {
    TessarineProfileSettings settings;
    settings.serial.portName = QStringLiteral("ttyUSB0");
    settings.serial.autoConnect = true;
    // The drives are given as 3 then 0 and one file name is long, so the view has rows to sort and
    // a text that is hard to fit.
    settings.serial.disks = {{3, image("Sands of Egypt (1983) side B with a long name.dsk"), {}},
                             {0, image("boot.dsk"), {}}};
    writeProfile(settings);
    Model& workspace = model();
    run(workspace.start());
    TessarineProfilesView view(viewTest::context(), workspace);
    viewTest::present(&view, QSize(760, 640));

    auto* remove = viewTest::find<TessarineButton>(&view, profileId::deleteProfile);
    auto* use = viewTest::find<TessarineButton>(&view, profileId::use);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Keep at least one personal profile."));
    // Nothing has been selected by hand yet: the view starts on the active profile. That is also
    // why use is disabled here while rename is enabled.
    EXPECT_EQ(view.selection(), workspace.state()->activeProfileID);
    EXPECT_FALSE(use->isEnabled());
    EXPECT_TRUE(viewTest::find<TessarineButton>(&view, profileId::rename)->isEnabled());
    auto* subtitle = viewTest::find<QLabel>(&view, profileId::detailsSubtitle);
    EXPECT_EQ(subtitle->text(),
              QStringLiteral("This profile is active. Connection and disk-location changes are "
                             "saved here automatically."));
    EXPECT_EQ(viewTest::find<ElidedLabel>(&view, profileId::active)->text(),
              QStringLiteral("Active profile: Default"));
    QWidget* row =
        viewTest::find(&view, profilesPresenter::rowIdentifier(workspace.state()->activeProfileID));
    // The row is dereferenced next, so a missing one has to end the test here instead of crashing
    // it.
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QWidget*>(profileId::rowActiveCheck), nullptr);
    // The list reads each row by its profile's name.
    auto* list = view.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item(0)->data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Default, active profile"));
    viewTest::screenshot(&view, "profiles-sheet");

    // A profile created elsewhere (the name sheet) leaves the highlight on the active profile.
    QUuid active = workspace.state()->activeProfileID;
    run(workspace.createProfile(QStringLiteral("Second"), false));
    viewTest::settle();
    EXPECT_EQ(view.selection(), active);
    // The active profile is still the selected one, so the change from disabled to enabled comes
    // from the count going from 1 to 2.
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove this profile and keep its media files."));

    // Another profile selected: "Use Profile" switches to it and the highlight stays on it.
    QUuid second = workspace.state()->profiles[1].id;
    view.select(second);
    EXPECT_TRUE(use->isEnabled());
    QTest::mouseClick(use, Qt::LeftButton);
    // Waiting for the new active profile alone is not enough: a busy model disables the buttons
    // whatever is selected, and the check on the use button below would then pass for the wrong
    // reason.
    waitUntil([&] { return workspace.state()->activeProfileID == second && !workspace.busy(); });
    viewTest::settle();
    EXPECT_EQ(view.selection(), second);
    EXPECT_FALSE(use->isEnabled());
    EXPECT_EQ(viewTest::find<ElidedLabel>(&view, profileId::active)->text(),
              QStringLiteral("Active profile: Second"));
}

// The first half answers the confirmation both ways and counts the profiles after each. The second
// half asks the model itself to delete the last profile, because the view's button is disabled at
// a count of one and could not bring about the refusal.
TEST_F(ProfilesSheetTest, DeletingAsksFirstAndErrorsCanBeDismissed) {
    Model& workspace = model();
    run(workspace.start());
    run(workspace.createProfile(QStringLiteral("Work"), false));
    FakeViewContext prompts;
    TessarineProfilesView view(prompts, workspace);
    viewTest::present(&view, QSize(760, 600));
    QUuid work = workspace.state()->profiles[1].id;
    view.select(work);

    // The answers are used up in order, one for each alert: 0 cancels the first deletion and 1
    // confirms the second.
    prompts->alertAnswers << 0 << 1;
    view.deleteSelected(); // Cancel
    ASSERT_EQ(prompts->alerts.size(), 1);
    EXPECT_EQ(prompts->alerts[0].title, QStringLiteral("Delete “Work”?"));
    // Escape must mean button 0, the cancel button, so that leaving the alert by keyboard deletes
    // nothing.
    EXPECT_EQ(prompts->alerts[0].escapeButton, 0);
    EXPECT_EQ(workspace.state()->profiles.size(), 2);
    view.deleteSelected(); // Delete Profile
    // Confirming only starts the deletion, so the count is read once the model has finished. The
    // deleted profile was the selected one, and the selection then has to fall back to the active
    // profile.
    waitUntil([&] { return workspace.state()->profiles.size() == 1 && !workspace.busy(); });
    EXPECT_EQ(workspace.state()->profiles.size(), 1);
    viewTest::settle();
    EXPECT_EQ(view.selection(), workspace.state()->activeProfileID);

    // The last profile: the model's refusal shows in the error row until dismissed.
    run(workspace.deleteProfile(workspace.state()->activeProfileID));
    viewTest::settle();
    QWidget* errorRow = viewTest::find(&view, profileId::error);
    EXPECT_TRUE(errorRow->isVisible());
    viewTest::screenshot(&view, "profiles-sheet-error");
    QTest::mouseClick(viewTest::find<TessarineButton>(&view, profileId::dismissError), Qt::LeftButton);
    // Dismissing clears the error in the model and does not merely hide the row; an error left
    // there could be shown again by the next update.
    EXPECT_FALSE(workspace.error());
    EXPECT_FALSE(errorRow->isVisible());
}

// The model is created but never started, so the view has no profile state to show and must cope
// with that from its construction on.
TEST_F(ProfilesSheetTest, WithoutProfilesEverythingButDismissIsDisabled) {
    Model& workspace = model();
    TessarineProfilesView view(viewTest::context(), workspace);
    viewTest::present(&view, QSize(760, 560));
    EXPECT_FALSE(viewTest::find<QListWidget>(&view, profileId::list)->isEnabled());
    for (const QString& name :
         {profileId::newProfile, profileId::rename, profileId::deleteProfile, profileId::use}) {
        // The name is added to the message because the loop reports the same line for all four
        // buttons.
        EXPECT_FALSE(viewTest::find<TessarineButton>(&view, name)->isEnabled()) << name.toStdString();
    }
    EXPECT_EQ(viewTest::find<ElidedLabel>(&view, profileId::active)->text(),
              QStringLiteral("Active profile: Loading Profile…"));
}

// Follows one sheet through the form check, a refusal by the model and a success, then opens a
// second one for renaming. The form check decides only whether the button is enabled; whether the
// name is already taken is known after the model has answered.
TEST_F(ProfilesSheetTest, TheNameSheetChecksTheFormAndStaysOpenOnARefusal) {
    Model& workspace = model();
    run(workspace.start());
    QWidget parent;
    viewTest::present(&parent, QSize(600, 400));
    TessarineProfileNameSheet sheet(workspace, ProfileNameRequest{}, &parent);
    viewTest::present(&sheet);
    auto* name = viewTest::find<QLineEdit>(&sheet, profileId::name);
    auto* save = viewTest::find<TessarineButton>(&sheet, profileId::nameSave);
    EXPECT_FALSE(save->isEnabled());
    // 100 characters is the longest name accepted, so 101 must disable the button again.
    name->setText(QString(100, QLatin1Char('n')));
    EXPECT_TRUE(save->isEnabled());
    name->setText(QString(101, QLatin1Char('n')));
    EXPECT_FALSE(save->isEnabled());

    // This passes the form check but is refused as a duplicate of "Default", so the comparison of
    // names ignores both case and the blanks around them.
    name->setText(QStringLiteral("  DEFAULT "));
    ASSERT_TRUE(save->isEnabled());
    sheet.submit();
    ASSERT_TRUE(sheet.submitting());
    QTest::keyClick(&sheet, Qt::Key_Escape); // ignored while submitting
    EXPECT_TRUE(sheet.isVisible());
    waitUntil([&] { return !sheet.submitting(); });
    EXPECT_TRUE(sheet.isVisible());
    auto* error = viewTest::find<QLabel>(&sheet, profileId::nameError);
    EXPECT_EQ(error->text(), QStringLiteral("A personal profile already has that name."));
    EXPECT_TRUE(error->isVisible());
    viewTest::screenshot(&sheet, "name-sheet-error");

    // The refused sheet is used again: a new name in the same field can be submitted, and this
    // time the sheet closes itself.
    name->setText(QStringLiteral("Home"));
    sheet.submit();
    waitUntil([&] { return !sheet.submitting(); });
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(workspace.state()->profiles.last().name, QStringLiteral("Home"));

    // A request that carries a profile turns the sheet into a rename: the field starts with the
    // current name, and the option to copy the current profile is not created at all.
    TessarineProfileNameSheet rename(
        workspace, ProfileNameRequest{QUuid::createUuid(), workspace.state()->profiles.last()}, &parent);
    viewTest::present(&rename);
    EXPECT_EQ(viewTest::find<QLineEdit>(&rename, profileId::name)->text(), QStringLiteral("Home"));
    EXPECT_EQ(rename.findChild<QWidget*>(profileId::copyCurrent), nullptr);
    viewTest::screenshot(&rename, "name-sheet-rename");
    // With no submission running, the key that was ignored earlier closes the sheet.
    QTest::keyClick(&rename, Qt::Key_Escape);
    EXPECT_FALSE(rename.isVisible());
}

TEST_F(ProfilesSheetTest, ANameSheetsErrorShowsOnlyInTheNameSheetAndGoesWithItsCancel) {
    Model& workspace = model();
    run(workspace.start());
    TessarineProfilesView view(viewTest::context(), workspace);
    viewTest::present(&view, QSize(760, 600));
    view.newProfile();
    TessarineProfileNameSheet* sheet = view.nameSheet();
    // The sheet is used through this pointer from here on, so the test stops if newProfile()
    // opened none.
    ASSERT_TRUE(sheet);
    viewTest::settle();
    viewTest::find<QLineEdit>(sheet, profileId::name)->setText(QStringLiteral("Default"));
    sheet->submit();
    waitUntil([&] { return !sheet->submitting(); });
    viewTest::settle();
    // The error is in the model, where both sheets could read it. Just the name sheet shows it, as
    // that is where the user acted.
    EXPECT_EQ(workspace.error(), QStringLiteral("A personal profile already has that name."));
    EXPECT_TRUE(viewTest::find<QLabel>(sheet, profileId::nameError)->isVisible());
    EXPECT_FALSE(viewTest::find(&view, profileId::error)->isVisible());

    QTest::keyClick(sheet, Qt::Key_Escape);
    viewTest::settle();
    // Cancelling has to clear the model's error as well. With the name sheet gone, an error still
    // stored would next appear in the profiles sheet behind it.
    EXPECT_FALSE(workspace.error());
    EXPECT_FALSE(viewTest::find(&view, profileId::error)->isVisible());
}

// A model that answers inside the call (here one not started yet, which has nothing to do) must not
// end the submission before submit() returns: the sheet finishes on a later turn, whatever the timing.
TEST_F(ProfilesSheetTest, AnAnswerReadyAtOnceStillEndsTheSubmissionOnALaterTurn) {
    Model& workspace = model();
    QWidget parent;
    viewTest::present(&parent, QSize(600, 400));
    TessarineProfileNameSheet sheet(workspace, ProfileNameRequest{}, &parent);
    viewTest::present(&sheet);
    viewTest::find<QLineEdit>(&sheet, profileId::name)->setText(QStringLiteral("Home"));
    sheet.submit();
    // No events are processed between submit() and these two checks, so they see the sheet exactly
    // as the call left it.
    EXPECT_TRUE(sheet.submitting());
    EXPECT_TRUE(sheet.isVisible());
    waitUntil([&] { return !sheet.submitting(); });
    EXPECT_FALSE(sheet.submitting());
    // Nothing was refused, so the sheet closes as it does after a success.
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ProfilesSheetTest, TheSheetClosesWithDoneOrEscapeAndReturnUsesTheSelection) {
    Model& workspace = model();
    run(workspace.start());
    run(workspace.createProfile(QStringLiteral("Travel"), false));
    QWidget window;
    viewTest::present(&window, QSize(900, 700));
    ProfilesSheetDialog sheet(viewTest::context(), workspace, &window);
    viewTest::present(&sheet);
    QUuid travel = workspace.state()->profiles[1].id;
    // Return acts on the selection, so a profile other than the active one has to be selected for
    // the switch to be noticeable.
    sheet.view()->select(travel);
    viewTest::screenshot(&sheet, "profiles-sheet-dialog");
    // Switched live both ways, and at the largest text size, the sheet stays readable and whole.
    QApplication::setPalette(darkPalette());
    // The palette change reaches the widgets through events, so colours are checked only after
    // those have been handled.
    viewTest::settle();
    viewTest::expectReadable(&sheet, "after switching to dark");
    viewTest::screenshot(&sheet, "profiles-sheet-dialog-dark");
    QApplication::setPalette(lightPalette());
    viewTest::settle();
    viewTest::expectReadable(&sheet, "after switching to light");
    setApplicationTextScale(1.8);
    viewTest::settle();
    viewTest::expectTextsAtScale(&sheet, 1.8, "at 1.8");
    // Each profile's row grows with its text instead of running into the next.
    auto* list = sheet.findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    // With a single row there would be no next row to run into, so the check needs at least two.
    ASSERT_GT(list->count(), 1);
    for (int index = 0; index < list->count(); ++index) {
        QWidget* row = list->itemWidget(list->item(index));
        ASSERT_NE(row, nullptr);
        // The list gives each row widget its height, so one that was not updated for the larger
        // text would stay below the widget's own size hint.
        EXPECT_GE(row->height(), row->sizeHint().height()) << "row " << index;
    }
    viewTest::screenshot(&sheet, "profiles-sheet-dialog-text-1.8");
    // The text scale belongs to the whole application and would otherwise carry over into the
    // tests that run after this one.
    setApplicationTextScale(1.0);
    viewTest::settle();
    QTest::keyClick(sheet.view(), Qt::Key_Return);
    waitUntil([&] { return workspace.state()->activeProfileID == travel && !workspace.busy(); });
    EXPECT_EQ(workspace.state()->activeProfileID, travel);
    // Return switches the profile but must leave the sheet open; Escape is what closes it.
    EXPECT_TRUE(sheet.isVisible());
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

} // namespace
