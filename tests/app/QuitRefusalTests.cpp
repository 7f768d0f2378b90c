/*
 * Holds the two alerts of a refused quit to one table of expected buttons, key choices and
 * wording, then checks that the other place for the copies is asked for as a folder.
 */
#include <gtest/gtest.h>

#include "app/QuitRefusal.h"

// The refusal names the folder and the reason and says the quit was cancelled; Return chooses
// another folder, and Escape on either alert never drops the guest's changes.
TEST(QuitRefusal, TheAlertsNameTheFolderAndEscapeNeverDropsTheChanges) {
    const platform::Alert refusal = quitRefusal::refusal("/data/Recovery", "The disk is full.");
    const platform::Alert confirmation = quitRefusal::discardConfirmation();
    const struct {
        // A reference, so both alerts must outlive the table; they are locals declared before it.
        const platform::Alert& alert;
        QStringList buttons;
        int returnButton;
        int escapeButton;
        QStringList mentions;
    } cases[] = {
        {refusal,
         {"Choose Another Folder…", "Quit Without Keeping Changes", "Cancel"},
         quitRefusal::chooseFolder,
         quitRefusal::cancel,
         {"“/data/Recovery”", "The disk is full.", "Quitting was cancelled"}},
        {confirmation,
         {"Quit Without Keeping Changes", "Cancel"},
         quitRefusal::keepRunning,
         quitRefusal::keepRunning,
         {"will be lost", "disk image files stay"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.alert.shownButtons(), c.buttons) << c.alert.title.toStdString();
        EXPECT_EQ(c.alert.defaultButton, c.returnButton) << c.alert.title.toStdString();
        // The confirmation expects the same button for Return and Escape, so neither key can
        // discard the changes; only choosing the other button does.
        EXPECT_EQ(c.alert.escapeIndex(), c.escapeButton) << c.alert.title.toStdString();
        for (const QString& text : c.mentions) {
            EXPECT_TRUE(c.alert.message.contains(text)) << text.toStdString();
        }
    }
    EXPECT_EQ(quitRefusal::folderChooser().kind, platform::ChooserRequest::Kind::folder);
}
