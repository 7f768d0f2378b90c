#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "Drivers/SessionDrive.h"
#include "Model/Engine/TessarineStatistics.h"

// Wording of the root view's status strip and disk error banner.
namespace StatusStripPresenter {

// "2 of 4 disks inserted".
QString diskCountText(qsizetype mountedDrives);
// "Read 7 · Written 0".
QString countersText(qint64 readCount, qint64 writeCount);
// What the drive that failed holds now, for the words of its error.
enum class FailedDrive { empty, beingEdited, mounted };
// What the first drive of that number among the session's drive records holds.
FailedDrive failedDrive(int driveNumber, const std::vector<SessionDrive>& drives);

// The error that stands with what its drive held when it happened: the words of an error keep the
// cause it had, also when a disk is inserted or ejected before the guest tries again. Taken anew when
// another error or drive takes its place; none while no error stands.
struct StandingDiskError {
    std::uint8_t error = 0;
    std::uint8_t drive = 0;
    FailedDrive held = FailedDrive::empty;
};
std::optional<StandingDiskError> standingDiskError(const std::optional<StandingDiskError>& kept,
                                                   const TessarineStatistics& statistics, FailedDrive now);

// "Last disk error: 240 on TS2: no disk inserted": the number with the drive and what it means;
// none while no error stands (none yet, or that drive has answered with success since).
std::optional<QString> diskErrorText(const TessarineStatistics& statistics, FailedDrive drive);

// The error the user dismissed: its status and drive. The banner stays hidden while that same error
// stands, and shows again for another error or drive, or when it happens again after clearing.
struct DismissedDiskError {
    std::uint8_t error = 0;
    std::uint8_t drive = 0;
    bool operator==(const DismissedDiskError&) const = default;
};
bool diskErrorShown(const TessarineStatistics& statistics,
                    const std::optional<DismissedDiskError>& dismissed);

} // namespace StatusStripPresenter
