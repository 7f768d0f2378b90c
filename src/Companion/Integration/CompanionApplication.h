#pragma once

#include <QString>

#include <optional>
#include <vector>

// The companion application Yarrow Rozo as this program finds it: through its desktop entry. An entry
// is a matching application when it can be read as a desktop entry whose TryExec names an executable
// file, its "X-Bundle-Identifier" is the companion's identifier, its "X-YarrowCompanionProtocolVersion"
// is "1" and its "X-Short-Version" equals this program's own short version, and when it passes the
// identity check that opening the library makes (named "<identifier>.desktop", it and its executable
// owned by root or by this user and writable by nobody else, the executable of a permitted digest when
// the build names digests). One rule decides both, so an entry chosen by hand that enables Edit… also
// opens the library.
namespace CompanionApplication {

inline constexpr const char* bundleIdentifier = "com.quenbury.yarrowplus.mac";
inline constexpr const char* protocolVersion = "1";
// The title of the file chooser for a hand-picked application.
inline constexpr const char* chooserTitle = "Choose the matching Yarrow Rozo application";

// This program's short version (the project version of the build).
QString ownShortVersion();
// The place a packaged companion application installs its entry (fixed when the program is built).
QString fixedLocation();
// The entry that the XDG application folders hold for the companion's identifier, if any.
std::optional<QString> registeredLocation();

// The companion-application test of one candidate entry. `ownVersion` none stands for a program
// without a short version: then only an entry without one matches.
bool passes(const QString& desktopEntryPath, const std::optional<QString>& ownVersion);

// The candidates in the order they are tested: the current choice, the fixed location, the registered
// one. The same location may appear twice.
std::vector<QString> candidates(const std::optional<QString>& current, const QString& fixed,
                                const std::optional<QString>& registered);

} // namespace CompanionApplication
