#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Drivers/SessionDrive.h"
#include "Model/Drives/TessarineDriveActivity.h"
#include "platform/Prompts.h"

// What a drive row shows.
struct DriveRowState {
    std::optional<QString> imagePath; // none: no disk in the drive
    QString imageProblem;             // what is wrong with the image file; empty: nothing
    TessarineDriveActivity activity;
    bool editorAvailable = false;
    bool editing = false;
    bool loading = false;
    bool operator==(const DriveRowState&) const = default;
};

// The wording and enablement of the drives panel and its rows.
namespace drivesPresenter {

// "<mounted> of 4 slots mounted." for the four-drive card, else "Controls for TS<first>." (0 for none).
QString detailText(const QList<int>& driveNumbers, int mountedCount);
// A mounted drive's image problem when it has one, else "Writing", "Reading", "Disk image inserted"
// or "Insert a disk image to serve to the CoCo".
QString statusText(const TessarineDriveActivity& activity, bool mounted, const QString& problem = {});
// The image file's name, or "No disk inserted".
QString imageName(const std::optional<QString>& imagePath);
// "TS<n>".
QString driveTitle(int driveNumber);
// "Replace…" or "Insert…", and "Replace|Insert disk in Tessarine drive <n>".
QString chooseTitle(bool mounted);
QString chooseAccessibleLabel(bool mounted, int driveNumber);
// The insert chooser's filters: the disk image containers the drives read first (raw, JVC, VDK,
// DMK and SDF images by their usual extensions), then every file (an image may have any name).
QStringList diskImageFilters();
// Said once when an insert served a file that the disk library recognises as a container (DMK, SDF,
// VDK, JVC: `container`, empty for a raw image or an unknown file), as it is.
std::optional<platform::Alert> unconvertedContainerAlert(int driveNumber, const QString& imagePath,
                                                         const QString& container);
// The kind of file whose chooser opens where the last disk image was chosen.
inline const QString diskImageChooserKind = QStringLiteral("disk image");
QString editHelp(bool editorAvailable);
QString ejectAccessibleLabel(int driveNumber);
QString detailsAccessibleLabel(int driveNumber);
// "Tessarine drive <n> read|write activity".
QString lampAccessibleLabel(int driveNumber, const QString& title);

// The row of a drive number over the session's drive records (the first of that number) and lamps.
DriveRowState rowState(int driveNumber, const std::vector<SessionDrive>& drives,
                       const std::vector<TessarineDriveActivity>& activities, bool editorAvailable,
                       bool loading);
// Whether the session has a drive of that number.
bool isMounted(int driveNumber, const std::vector<SessionDrive>& drives);

// Which actions of a row can run.
struct RowEnablement {
    bool choose = true;
    bool edit = false;
    bool eject = false;
    bool reload = false;
    bool operator==(const RowEnablement&) const = default;
};
RowEnablement rowEnablement(bool mounted, bool editing, bool editorAvailable, bool loading);

// The activity log lines of the panel's actions.
QString mountFailureLine(int driveNumber, const QString& reason);
QString reloadedLine(int driveNumber, const QString& imagePath);
QString reloadFailureLine(int driveNumber, const QString& reason);

// The reload confirmation.
inline const QString reloadAlertTitle = QStringLiteral("Reload disk from its file?");
inline const QString reloadAlertMessage =
    QStringLiteral("This replaces the disk's in-memory contents with the file on this computer. Changes the "
                   "guest made since the file was last saved are kept as a recovery copy (File > Show "
                   "Recovery\u2026).");

} // namespace drivesPresenter
