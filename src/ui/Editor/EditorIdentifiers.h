/*
 * Defines the strings that identify the editor's widgets at run time. The views pass them to
 * setObjectName(), and Qt's findChild() can then look a widget up by the same constant, so neither
 * side spells the text out. The texts share the prefix "disk-editor-" and are all different, which
 * keeps a lookup unambiguous. Being inline, each constant is one object for the whole program
 * however many sources include the header.
 */
#pragma once

#include <QString>

// The object names of the disk image editor window and its sheets, shared by the views and their tests.
namespace editorId {

// The text follows the constant's name in lower case with hyphens: applyHint gives
// "disk-editor-apply-hint". Keep a new entry distinct from the others, since findChild() returns
// just one widget for a name.
inline const QString apply = QStringLiteral("disk-editor-apply");
inline const QString applyHint = QStringLiteral("disk-editor-apply-hint");
inline const QString back = QStringLiteral("disk-editor-back");
inline const QString close = QStringLiteral("disk-editor-close");
inline const QString context = QStringLiteral("disk-editor-context");
// delete is a C++ keyword and cannot name a constant, hence the longer name; the text still ends
// in plain "delete". The same holds for exportAction.
inline const QString deleteAction = QStringLiteral("disk-editor-delete");
// Names the whole error row, whose visibility tells whether an error is shown. The message itself
// is in the label named by errorText, and errorDismiss is the button beside it.
inline const QString error = QStringLiteral("disk-editor-error");
inline const QString errorDismiss = QStringLiteral("disk-editor-error-dismiss");
inline const QString errorText = QStringLiteral("disk-editor-error-text");
inline const QString exportAction = QStringLiteral("disk-editor-export");
inline const QString files = QStringLiteral("disk-editor-files");
inline const QString filesMove = QStringLiteral("disk-editor-files-move");
// Belongs to the left label of the footer, with the format and the entry count, not to the footer
// as a whole. The label on the right has the name in space.
inline const QString footer = QStringLiteral("disk-editor-footer");
inline const QString importAction = QStringLiteral("disk-editor-import");
inline const QString importCancel = QStringLiteral("disk-editor-import-cancel");
inline const QString importConfirm = QStringLiteral("disk-editor-import-confirm");
inline const QString importEncoding = QStringLiteral("disk-editor-import-encoding");
inline const QString importFiles = QStringLiteral("disk-editor-import-files");
inline const QString importSheet = QStringLiteral("disk-editor-import-sheet");
inline const QString importTitle = QStringLiteral("disk-editor-import-title");
inline const QString importType = QStringLiteral("disk-editor-import-type");
// The action bar's button. The constants that begin with info and go on are separate names, so
// look this one up by its full text and not as a prefix.
inline const QString info = QStringLiteral("disk-editor-info");
inline const QString infoCancel = QStringLiteral("disk-editor-info-cancel");
inline const QString infoDetails = QStringLiteral("disk-editor-info-details");
inline const QString infoDirectory = QStringLiteral("disk-editor-info-directory");
inline const QString infoDone = QStringLiteral("disk-editor-info-done");
inline const QString infoError = QStringLiteral("disk-editor-info-error");
inline const QString infoName = QStringLiteral("disk-editor-info-name");
inline const QString infoOwnerExecute = QStringLiteral("disk-editor-info-owner-execute");
inline const QString infoOwnerGroup = QStringLiteral("disk-editor-info-owner-group");
inline const QString infoOwnerId = QStringLiteral("disk-editor-info-owner-id");
inline const QString infoOwnerRead = QStringLiteral("disk-editor-info-owner-read");
inline const QString infoOwnerUser = QStringLiteral("disk-editor-info-owner-user");
inline const QString infoOwnerWrite = QStringLiteral("disk-editor-info-owner-write");
inline const QString infoPublicExecute = QStringLiteral("disk-editor-info-public-execute");
inline const QString infoPublicRead = QStringLiteral("disk-editor-info-public-read");
inline const QString infoPublicWrite = QStringLiteral("disk-editor-info-public-write");
inline const QString infoSave = QStringLiteral("disk-editor-info-save");
inline const QString infoSheet = QStringLiteral("disk-editor-info-sheet");
inline const QString infoSingleAccess = QStringLiteral("disk-editor-info-single-access");
inline const QString infoValidation = QStringLiteral("disk-editor-info-validation");
inline const QString move = QStringLiteral("disk-editor-move");
inline const QString moveCancel = QStringLiteral("disk-editor-move-cancel");
inline const QString moveConfirm = QStringLiteral("disk-editor-move-confirm");
inline const QString moveError = QStringLiteral("disk-editor-move-error");
// Does not match the folder prefix below: this text goes on with "s" where the prefix has a
// hyphen. A search by that prefix therefore finds rows such as "disk-editor-move-folder-CMDS" but
// not this name.
inline const QString moveFolders = QStringLiteral("disk-editor-move-folders");
// The move sheet's folder rows: this prefix and the folder's path.
inline const QString moveFolderPrefix = QStringLiteral("disk-editor-move-folder-");
inline const QString moveOpen = QStringLiteral("disk-editor-move-open");
inline const QString movePath = QStringLiteral("disk-editor-move-path");
inline const QString moveRoot = QStringLiteral("disk-editor-move-root");
inline const QString moveSheet = QStringLiteral("disk-editor-move-sheet");
inline const QString moveTitle = QStringLiteral("disk-editor-move-title");
inline const QString moveUp = QStringLiteral("disk-editor-move-up");
inline const QString name = QStringLiteral("disk-editor-name");
inline const QString nameCancel = QStringLiteral("disk-editor-name-cancel");
inline const QString nameConfirm = QStringLiteral("disk-editor-name-confirm");
inline const QString nameSheet = QStringLiteral("disk-editor-name-sheet");
// The main view gives this to the header label that shows the image's name.
inline const QString nameTitle = QStringLiteral("disk-editor-name-title");
inline const QString newFolder = QStringLiteral("disk-editor-new-folder");
inline const QString notice = QStringLiteral("disk-editor-notice");
// The path line in the main view's header; movePath is a separate name.
inline const QString path = QStringLiteral("disk-editor-path");
inline const QString preservedData = QStringLiteral("disk-editor-preserved-data");
inline const QString progress = QStringLiteral("disk-editor-progress");
inline const QString redo = QStringLiteral("disk-editor-redo");
inline const QString refresh = QStringLiteral("disk-editor-refresh");
inline const QString rename = QStringLiteral("disk-editor-rename");
inline const QString saveCopy = QStringLiteral("disk-editor-save-copy");
inline const QString space = QStringLiteral("disk-editor-space");
inline const QString unapplied = QStringLiteral("disk-editor-unapplied");
inline const QString undo = QStringLiteral("disk-editor-undo");
inline const QString up = QStringLiteral("disk-editor-up");
inline const QString view = QStringLiteral("disk-editor-view");
// The picker itself. Its row is hidden for an image with fewer than two volumes, so a lookup can
// find the picker while it is not visible.
inline const QString volume = QStringLiteral("disk-editor-volume");
inline const QString volumeTitle = QStringLiteral("disk-editor-volume-title");
// The top-level window, which contains the widget named by view.
inline const QString window = QStringLiteral("disk-editor-window");

} // namespace editorId
