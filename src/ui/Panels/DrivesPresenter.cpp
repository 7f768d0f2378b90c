/*
 * Turns drive records, lamp activity and outcomes into the wording, row state and enablement that
 * the drives panel shows. The functions keep no state and touch no widgets: each answers from its
 * arguments alone, so the same input gives the same text. Rows are matched by drive number through
 * firstSessionDrive, and a record found there is what counts as mounted. The mounted flag then
 * goes back into the status, button and enablement functions, so callers should derive it once
 * from the same list of drives to keep a row consistent.
 */
#include "ui/Panels/DrivesPresenter.h"

#include <QFileInfo>

#include "Drivers/TessarineSession.h"

namespace drivesPresenter {

// The size of the list alone picks the wording, not the numbers in it. For any size but four
// mountedCount is ignored and only the first number is named: {2, 3} gives "Controls for TS2."
QString detailText(const QList<int>& driveNumbers, int mountedCount) {
    if (driveNumbers.size() == 4) {
        return QString::number(mountedCount) + QStringLiteral(" of 4 slots mounted.");
    }
    return QStringLiteral("Controls for TS") +
           QString::number(driveNumbers.isEmpty() ? 0 : driveNumbers.first()) + QLatin1Char('.');
}

// The order of the tests is the priority: a drive flagged both writing and reading says "Writing".
// A problem counts only while mounted, but activity does not depend on the mount, so an unmounted
// drive with a lit flag still shows it.
QString statusText(const TessarineDriveActivity& activity, bool mounted, const QString& problem) {
    // The lamps show the activity; the problem stays in view while the guest is served.
    if (mounted && !problem.isEmpty()) {
        return problem;
    }
    if (activity.isWriting) {
        return QStringLiteral("Writing");
    }
    if (activity.isReading) {
        return QStringLiteral("Reading");
    }
    return mounted ? QStringLiteral("Disk image inserted")
                   : QStringLiteral("Insert a disk image to serve to the CoCo");
}

// Only a missing path means no disk. A present path is reduced to what follows its last slash,
// "/disks/games.dsk" to "games.dsk", without needing the file to exist.
QString imageName(const std::optional<QString>& imagePath) {
    if (!imagePath) {
        return QStringLiteral("No disk inserted");
    }
    return QFileInfo(*imagePath).fileName();
}

QString driveTitle(int driveNumber) {
    return QStringLiteral("TS") + QString::number(driveNumber);
}

QString chooseTitle(bool mounted) {
    return mounted ? QStringLiteral("Replace\u2026") : QStringLiteral("Insert\u2026");
}

// Follows the same mounted test as chooseTitle, so the spoken verb and the visible one agree; a
// change to one needs the other.
QString chooseAccessibleLabel(bool mounted, int driveNumber) {
    return (mounted ? QStringLiteral("Replace") : QStringLiteral("Insert")) +
           QStringLiteral(" disk in Tessarine drive ") + QString::number(driveNumber);
}

QString editHelp(bool editorAvailable) {
    return editorAvailable ? QStringLiteral("Edit with the shared Yarrow Rozo Disk Image Editor")
                           : QStringLiteral("Install or locate the matching Yarrow Rozo to enable editing");
}

QString ejectAccessibleLabel(int driveNumber) {
    return QStringLiteral("Eject Tessarine drive ") + QString::number(driveNumber);
}

QString detailsAccessibleLabel(int driveNumber) {
    return QStringLiteral("Disk details for Tessarine drive ") + QString::number(driveNumber);
}

QString lampAccessibleLabel(int driveNumber, const QString& title) {
    return QStringLiteral("Tessarine drive ") + QString::number(driveNumber) + QLatin1Char(' ') +
           title.toLower() + QStringLiteral(" activity");
}

// Joins two independent lists by drive number. A number absent from both still gives a valid row:
// no path, no problem and not being edited, with the editor and loading flags passed through.
DriveRowState rowState(int driveNumber, const std::vector<SessionDrive>& drives,
                       const std::vector<TessarineDriveActivity>& activities, bool editorAvailable,
                       bool loading) {
    DriveRowState state;
    if (const SessionDrive* drive = firstSessionDrive(driveNumber, drives)) {
        state.imagePath = drive->imagePath;
        state.editing = drive->isBeingEdited;
        state.imageProblem = drive->imageProblem;
    }
    // Set before the search so that a drive without an activity record still carries its own
    // number. A match overwrites the whole record, and the first one wins.
    state.activity.driveNumber = driveNumber;
    for (const TessarineDriveActivity& activity : activities) {
        if (activity.driveNumber == driveNumber) {
            state.activity = activity;
            break;
        }
    }
    state.editorAvailable = editorAvailable;
    state.loading = loading;
    return state;
}

bool isMounted(int driveNumber, const std::vector<SessionDrive>& drives) {
    return firstSessionDrive(driveNumber, drives) != nullptr;
}

// Choosing a disk is the one action that needs no mounted disk, since it also does the first
// insert. Editing or loading turns off all four actions. A mounted, idle drive without an editor
// can choose, eject and reload, but not edit.
RowEnablement rowEnablement(bool mounted, bool editing, bool editorAvailable, bool loading) {
    RowEnablement enablement;
    enablement.choose = !editing && !loading;
    enablement.edit = mounted && editorAvailable && !editing && !loading;
    enablement.eject = mounted && !editing && !loading;
    enablement.reload = mounted && !editing && !loading;
    return enablement;
}

QString mountFailureLine(int driveNumber, const QString& reason) {
    return QStringLiteral("Failed to mount drive ") + QString::number(driveNumber) + QStringLiteral(": ") +
           reason;
}

QString reloadedLine(int driveNumber, const QString& imagePath) {
    return QStringLiteral("Reloaded disk in drive ") + QString::number(driveNumber) + QStringLiteral(": ") +
           QFileInfo(imagePath).fileName();
}

// Takes the session's own wording, so this line and the session's cannot drift apart.
QString reloadFailureLine(int driveNumber, const QString& reason) {
    return TessarineSession::reloadFailureLine(driveNumber, reason);
}

QStringList diskImageFilters() {
    // Drives serve a file's bytes as they are: only raw images are offered as disk images.
    return {QStringLiteral("Disk images (*.dsk *.os9 *.vhd)"), QStringLiteral("All files (*)")};
}

// An empty container name means there is nothing to warn about, and the caller gets no alert.
// Otherwise drive 1 with "DMK" is titled "TS1 serves a DMK image unconverted".
std::optional<platform::Alert> unconvertedContainerAlert(int driveNumber, const QString& imagePath,
                                                         const QString& container) {
    if (container.isEmpty()) {
        return std::nullopt;
    }
    platform::Alert alert;
    alert.title = QStringLiteral("TS") + QString::number(driveNumber) + QStringLiteral(" serves a ") +
                  container + QStringLiteral(" image unconverted");
    // Both values go in through one arg call, which fills the places in a single pass. With
    // chained calls a file named "a%2.dsk" would have its own "%2" replaced by the container name.
    alert.message = QStringLiteral("\u201C%1\u201D is a %2 disk image container. Tessarine serves every file "
                                   "as it is, so the CoCo reads the container's own bytes rather than its "
                                   "disk's sectors. Use a raw disk image (.dsk) to serve the disk.")
                        .arg(QFileInfo(imagePath).fileName(), container);
    alert.buttons = {QStringLiteral("OK")};
    alert.style = platform::Alert::Style::warning;
    alert.identifier = QStringLiteral("tessarine-unconverted-container");
    return alert;
}

} // namespace drivesPresenter
