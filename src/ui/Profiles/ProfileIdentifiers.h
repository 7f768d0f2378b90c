#pragma once

#include <QString>

// The object names of the profiles sheet, its profile list and the name sheet, shared by the views,
// the application and their tests. A profile's row is named by profilesPresenter::rowIdentifier.
namespace profileId {

// The sheet (opened by the application) and the profiles view inside it.
inline const QString sheet = QStringLiteral("tessarine-profiles-sheet");
inline const QString sheetDone = QStringLiteral("tessarine-profiles-done");
inline const QString newProfile = QStringLiteral("tessarine-profile-new");
inline const QString list = QStringLiteral("tessarine-profile-list");
inline const QString error = QStringLiteral("tessarine-profile-error");
inline const QString dismissError = QStringLiteral("tessarine-profile-dismiss-error");
inline const QString active = QStringLiteral("tessarine-profile-active");
inline const QString rename = QStringLiteral("tessarine-profile-rename");
inline const QString deleteProfile = QStringLiteral("tessarine-profile-delete");
inline const QString use = QStringLiteral("tessarine-profile-use");
inline const QString details = QStringLiteral("tessarine-profile-details");
inline const QString detailsSubtitle = QStringLiteral("tessarine-profile-details-subtitle");
// Inside a profile's row: its name and the mark of the active profile.
inline const QString rowName = QStringLiteral("name");
inline const QString rowActiveCheck = QStringLiteral("active-check");

// The name sheet (new or renamed profile).
inline const QString name = QStringLiteral("tessarine-profile-name");
inline const QString nameError = QStringLiteral("tessarine-profile-name-error");
inline const QString nameSave = QStringLiteral("tessarine-profile-name-save");
inline const QString copyCurrent = QStringLiteral("tessarine-profile-copy-current");
inline const QString copyCaption = QStringLiteral("tessarine-profile-copy-caption");

// The main window's banner button that retries opening the workspace.
inline const QString retry = QStringLiteral("tessarine-profile-retry");

} // namespace profileId
