/*
 * Turns host state into the words, picture names, areas and outlines that the scene shows, without
 * keeping any state of its own. The drive functions combine two lists: the session's records say
 * whether a disk is present, and the activities say only what an inserted disk is doing. Areas are
 * given in canvas units, leaving the view to scale them.
 */
#include "ui/SystemView/SystemScenePresenter.h"

#include <QFileInfo>

#include "ui/Kit/TessarinePalette.h"
#include "ui/SystemView/SystemSceneGeometry.h"

namespace systemScene {

QString driveState(int driveNumber, const std::vector<SessionDrive>& drives,
                   const std::vector<TessarineDriveActivity>& activities) {
    // The record is checked first, so an activity left over for a drive without a disk cannot
    // light its bay.
    if (!firstSessionDrive(driveNumber, drives)) {
        return QStringLiteral("empty");
    }
    for (const TessarineDriveActivity& activity : activities) {
        if (activity.driveNumber == driveNumber) {
            // Writing wins when a drive reports both. The first activity with this number decides,
            // and a drive with none counts as loaded.
            if (activity.isWriting) {
                return QStringLiteral("write");
            }
            return activity.isReading ? QStringLiteral("read") : QStringLiteral("loaded");
        }
    }
    return QStringLiteral("loaded");
}

QString driveDescription(int driveNumber, const std::vector<SessionDrive>& drives,
                         const std::vector<TessarineDriveActivity>& activities) {
    const SessionDrive* drive = firstSessionDrive(driveNumber, drives);
    if (!drive) {
        return QStringLiteral("No disk inserted");
    }
    const QString name = QFileInfo(drive->imagePath).fileName();
    // Editing replaces the activity wording altogether, so a suspended drive is not described as
    // reading or writing.
    if (drive->isBeingEdited) {
        return name + QStringLiteral(" \u00b7 Editing; guest disk access suspended");
    }
    return name + QStringLiteral(" \u00b7 ") + driveState(driveNumber, drives, activities);
}

QString printerPicture(std::int64_t bytesReceived) {
    return bytesReceived > 0 ? QStringLiteral("SystemPrinterPrinted") : QStringLiteral("SystemPrinter");
}

namespace {
QString openHelp(const QString& title) {
    return QStringLiteral("Open ") + title + QStringLiteral(" controls");
}
} // namespace

// The id, such as "drive-2", is also the key under which the view's showPopover looks for the
// drive's hotspot, so both spellings must change together.
Area driveArea(int driveNumber, const QRectF& rect) {
    const TessarineSystemTarget target = TessarineSystemTarget::forDrive(driveNumber);
    return {QStringLiteral("drive-") + QString::number(driveNumber), target.title(), openHelp(target.title()),
            rect, target};
}

std::vector<Area> fixedAreas() {
    return {
        {QStringLiteral("midi"), QStringLiteral("MIDI Keyboard"), openHelp(QStringLiteral("MIDI Keyboard")),
         SystemSceneGeometry::midiHotspot(), TessarineSystemTarget::midi()},
        {QStringLiteral("printer"), QStringLiteral("Printer"), openHelp(QStringLiteral("Printer")),
         SystemSceneGeometry::printer(), TessarineSystemTarget::printer()},
        {QStringLiteral("library"), QStringLiteral("Software Library"),
         QStringLiteral("Browse the Yarrow Rozo disk library"), SystemSceneGeometry::libraryAction(),
         std::nullopt},
        {QStringLiteral("connection"), QStringLiteral("Connection controls"),
         QStringLiteral("Configure this session's serial or network connection"),
         SystemSceneGeometry::serialCable(), std::nullopt},
        {QStringLiteral("help"), QStringLiteral("Tessarine Help"),
         QStringLiteral("Open the Tessarine manual"), SystemSceneGeometry::help(), std::nullopt},
    };
}

Outline outline(bool hovered, bool focused, bool showClickableAreas) {
    // Hover and focus outrank the setting, so the blue outline appears whether or not the
    // clickable areas are shown.
    if (hovered || focused) {
        return {TessarinePalette::blue(), 2, false};
    }
    if (showClickableAreas) {
        QColor gray(Qt::gray);
        gray.setAlphaF(0.7f);
        return {gray, 1, true};
    }
    // Zero alpha is what SystemHotspot::paintEvent tests to skip drawing; the width and dashes
    // here have no visible effect.
    return {QColor(Qt::transparent), 1, true};
}

int popoverHeight(const TessarineSystemTarget& target) {
    switch (target.kind) {
    case TessarineSystemTarget::Kind::printer:
        return 550;
    case TessarineSystemTarget::Kind::midi:
        return 390;
    case TessarineSystemTarget::Kind::drive:
    case TessarineSystemTarget::Kind::library:
        return 310;
    }
    // Reached only by a value outside the enum, since the switch covers each kind.
    return 310;
}

} // namespace systemScene
