#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>
#include <optional>
#include <vector>

#include "Drivers/SessionDrive.h"
#include "Model/Drives/TessarineDriveActivity.h"
#include "ui/MainWindow/TessarineSystemTarget.h"

// What the System scene shows of the host, worded: the drives' bay states and descriptions, the
// printer picture, the clickable areas and their outlines, and the devices menu.
namespace systemScene {

// The drives are the session's drive records; a number's first record is its bay's.
// "empty", "loaded", "read" or "write".
QString driveState(int driveNumber, const std::vector<SessionDrive>& drives,
                   const std::vector<TessarineDriveActivity>& activities);
// "games.dsk · loaded", "games.dsk · Editing; guest disk access suspended" or "No disk inserted".
QString driveDescription(int driveNumber, const std::vector<SessionDrive>& drives,
                         const std::vector<TessarineDriveActivity>& activities);
// "SystemPrinterPrinted" once a byte was received, else "SystemPrinter".
QString printerPicture(std::int64_t bytesReceived);

// One clickable area of the scene.
struct Area {
    QString id; // "drive-2", "midi", "printer", "library", "connection", "help"
    QString title;
    QString help;
    QRectF rect; // canvas units
    std::optional<TessarineSystemTarget> target;
};
// The fixed areas, after the drive bays: MIDI, printer, library, connection, help.
std::vector<Area> fixedAreas();
Area driveArea(int driveNumber, const QRectF& rect);

// The outline of an area.
struct Outline {
    QColor colour;
    double width = 1;
    bool dashed = true;
    bool operator==(const Outline&) const = default;
};
Outline outline(bool hovered, bool focused, bool showClickableAreas);

// A device popover's fixed height: 310 for a drive or the library, 550 for the printer, 390 for MIDI.
int popoverHeight(const TessarineSystemTarget& target);

} // namespace systemScene
