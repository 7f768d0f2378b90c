#pragma once

#include "editor/DiskEditorContents.h"
#include "editor/DiskEditorMoveRequest.h"
#include "editor/DiskEditorSession.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

class DiskImageEditorModel;

// The wording and enablement of the disk editor window and its sheets, as plain functions of the
// model's values, so they are tested without a display.
namespace editorPresenter {

// A byte count as the window shows it; "Unavailable" when there is none.
QString space(std::optional<std::int64_t> bytes);
// "OS-9 RBF" or "Disk BASIC".
QString formatName(bool os9);
// "· 1 entry", "· 0 entries".
QString entryCount(qsizetype count);
// "Total …   Used …   Free …".
QString spaceLine(const DiskEditorContents& contents);
QString spaceHelp(bool os9);
// The line about bytes outside the selected volume; none when there are none.
std::optional<QString> preservedLine(std::int64_t preservedBytes);
// What the bottom bar says when applying is not allowed.
QString restrictionText(const std::optional<DiskEditorSession>& session);
// The window title: Qt has no subtitle, so the disk's name follows the title.
QString windowTitle(const QString& name);

// Which controls are enabled.
struct Actions {
    bool back = false, up = false, refresh = false;
    bool import = false, exportFiles = false, newFolder = false, rename = false, move = false, remove = false,
         info = false;
    bool undo = false, redo = false;
    bool volume = false, bottomBar = false, apply = false;
};
Actions actions(const DiskImageEditorModel& model);

// The move sheet.
QString moveTitle(const DiskEditorMoveRequest& request);
QString parentPath(const QString& path);
bool moveHereEnabled(bool loading, bool loaded, const QString& destination, const QString& sourcePath,
                     bool requestCurrent);

// The file information sheet.
std::optional<int> ownerID(const QString& text);
bool informationChanged(int entryPermissions, int entryOwner, int entryGroup, int permissions,
                        const QString& ownerUser, const QString& ownerGroup);
std::optional<QString> ownerIDLine(const QString& ownerUser, const QString& ownerGroup);

// The import and name sheets.
QString importFileList(const QList<QUrl>& urls); // at most six lines
bool nameConfirmEnabled(const QString& name);

} // namespace editorPresenter
