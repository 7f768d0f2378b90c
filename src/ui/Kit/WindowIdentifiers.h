#pragma once

#include <QString>

// The window registry's identifiers of the application's windows, shared by the application, the
// windows that open each other and their tests.
namespace windowId {

inline const QString main = QStringLiteral("tessarine-main");
inline const QString about = QStringLiteral("tessarine-about");
inline const QString releaseHistory = QStringLiteral("tessarine-release-history");
inline const QString settings = QStringLiteral("tessarine-settings");
inline const QString help = QStringLiteral("tessarine-help");
inline const QString updatesPrivacy = QStringLiteral("updates-privacy-window");
inline const QString diskEditor = QStringLiteral("tessarine-disk-editor");
inline const QString library = QStringLiteral("library-window");

} // namespace windowId
