#pragma once

#include <QString>
#include <vector>

// One drive of the active host as views show it, copied out of the drive table: views keep and
// compare these values and never hold the engine's drive objects.
struct SessionDrive {
    int driveNumber = 0;
    // The image file's path; empty for a drive held only in memory.
    QString imagePath;
    // The drive is leased to the disk editor or a disk transfer.
    bool isBeingEdited = false;
    // What is wrong with the image file (replaced or cut short since the profile knew it, or not a
    // whole number of sectors); empty when nothing is.
    QString imageProblem;

    bool operator==(const SessionDrive&) const = default;
};

// The first record of a drive number (a table may hold a number twice while a set is placed); null
// when no drive has it.
inline const SessionDrive* firstSessionDrive(int driveNumber, const std::vector<SessionDrive>& drives) {
    for (const SessionDrive& drive : drives) {
        if (drive.driveNumber == driveNumber) {
            return &drive;
        }
    }
    return nullptr;
}
