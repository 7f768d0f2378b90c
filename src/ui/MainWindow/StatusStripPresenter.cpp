/*
 * Turns drive records and engine statistics into the words of the status strip and the disk error
 * banner, without keeping state of its own. For an error, failedDrive tells what the drive holds
 * now, standingDiskError fixes that answer for as long as the same error stands, and diskErrorText
 * words it. The caller keeps the standing and the dismissed error and passes them back in on the
 * next call.
 */
#include "ui/MainWindow/StatusStripPresenter.h"

namespace StatusStripPresenter {

QString diskCountText(qsizetype mountedDrives) {
    return QString::number(mountedDrives) + QStringLiteral(" of 4 disks inserted");
}

QString countersText(qint64 readCount, qint64 writeCount) {
    return QStringLiteral("Read ") + QString::number(readCount) + QStringLiteral(" · Written ") +
           QString::number(writeCount);
}

FailedDrive failedDrive(int driveNumber, const std::vector<SessionDrive>& drives) {
    // The lookup gives null when no record has this number, and that counts as an empty drive.
    const SessionDrive* drive = firstSessionDrive(driveNumber, drives);
    if (!drive) {
        return FailedDrive::empty;
    }
    return drive->isBeingEdited ? FailedDrive::beingEdited : FailedDrive::mounted;
}

std::optional<StandingDiskError> standingDiskError(const std::optional<StandingDiskError>& kept,
                                                   const TessarineStatistics& statistics, FailedDrive now) {
    if (!statistics.lastErrorStands || statistics.lastError == 0) {
        return std::nullopt;
    }
    // The same error on the same drive keeps its first cause, and the current state is ignored. If
    // 240 on drive 2 was kept as empty and a disk is inserted since, the result still says empty,
    // so the text stays "no disk inserted".
    if (kept && kept->error == statistics.lastError && kept->drive == statistics.lastErrorDrive) {
        return kept;
    }
    return StandingDiskError{statistics.lastError, statistics.lastErrorDrive, now};
}

std::optional<QString> diskErrorText(const TessarineStatistics& statistics, FailedDrive drive) {
    if (!statistics.lastErrorStands || statistics.lastError == 0) {
        return std::nullopt;
    }
    QString meaning;
    // What the drive held matters only for 240; the other texts depend on the error number alone.
    switch (statistics.lastError) {
    case 240:
        meaning = drive == FailedDrive::empty         ? QStringLiteral("no disk inserted")
                  : drive == FailedDrive::beingEdited ? QStringLiteral("the disk is open in the disk editor")
                                                      : QStringLiteral("the sector is outside the disk, or "
                                                                       "the disk changed during the request");
        break;
    case 244:
        meaning =
            QStringLiteral("a sector arrived damaged (checksum mismatch); check the cable and the baud rate");
        break;
    default:
        meaning = QStringLiteral("the disk image could not be read or written");
        break;
    }
    return QStringLiteral("Last disk error: ") + QString::number(statistics.lastError) +
           QStringLiteral(" on TS") + QString::number(statistics.lastErrorDrive) + QStringLiteral(": ") +
           meaning;
}

bool diskErrorShown(const TessarineStatistics& statistics,
                    const std::optional<DismissedDiskError>& dismissed) {
    if (!statistics.lastErrorStands || statistics.lastError == 0) {
        return false;
    }
    // Both fields must match for the banner to stay hidden: after 240 on drive 2 is dismissed, 244
    // on drive 2 or 240 on drive 1 is shown.
    return !dismissed || *dismissed != DismissedDiskError{statistics.lastError, statistics.lastErrorDrive};
}

} // namespace StatusStripPresenter
