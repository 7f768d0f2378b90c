/*
 * Builds the prompts of a refused quit as plain values and shows none of them itself. TessarineApp
 * asks refusal() first; its answer leads to folderChooser(), to discardConfirmation() or to
 * staying open. Answers come back as button indexes, so the order of each button list must match
 * its enum.
 */
#include "app/QuitRefusal.h"

namespace quitRefusal {

platform::Alert refusal(const QString& folder, const QString& reason) {
    platform::Alert alert;
    alert.title = QStringLiteral("Tessarine did not quit");
    // The two-argument arg() fills both places in one pass, so a folder name that contains "%2" is
    // left as it is.
    alert.message = QStringLiteral("The guest's disk changes could not be copied into the recovery folder "
                                   "“%1”. %2\n\nQuitting was cancelled, so nothing is lost: choose another "
                                   "folder for the copies, or quit without keeping the changes.")
                        .arg(folder, reason);
    // Same order as Button: index 0 chooses a folder, 1 quits without keeping, 2 cancels.
    alert.buttons = {QStringLiteral("Choose Another Folder…"), QStringLiteral("Quit Without Keeping Changes"),
                     QStringLiteral("Cancel")};
    alert.style = platform::Alert::Style::warning;
    alert.defaultButton = chooseFolder;
    alert.escapeButton = cancel;
    alert.identifier = QStringLiteral("quitRefusal");
    return alert;
}

platform::Alert discardConfirmation() {
    platform::Alert alert;
    alert.title = QStringLiteral("Quit without keeping the guest's changes?");
    alert.message = QStringLiteral("The changes the guest made to its disks since they were loaded or saved "
                                   "will be lost. The disk image files stay as they are.");
    alert.buttons = {QStringLiteral("Quit Without Keeping Changes"), QStringLiteral("Cancel")};
    alert.style = platform::Alert::Style::critical;
    // Default and escape both keep the program running, so discarding the changes takes a
    // deliberate choice of button 0.
    alert.defaultButton = keepRunning;
    alert.escapeButton = keepRunning;
    alert.identifier = QStringLiteral("quitDiscardConfirmation");
    return alert;
}

platform::ChooserRequest folderChooser() {
    platform::ChooserRequest request;
    // The caller uses the first chosen path; an empty choice ends the prompting with the program
    // still open.
    request.kind = platform::ChooserRequest::Kind::folder;
    request.title = QStringLiteral("Choose a Folder for the Recovery Copies");
    request.identifier = QStringLiteral("quitRecoveryFolderChooser");
    return request;
}

} // namespace quitRefusal
