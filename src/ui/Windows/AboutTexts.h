#pragma once

#include <QString>
#include <optional>

// The texts of the About window that depend on what the application carries.
namespace aboutTexts {

// "Version <version> (Build <build>)": "1.0" without a version, "—" without a build.
QString versionLine(const std::optional<QString>& version, const std::optional<QString>& build);
// The build number the application was made with, the one source of it for every window (About,
// the update check and its pane): a decimal number, 1 when the build set none.
QString buildNumber();
// The running application's version line (its version and buildNumber()).
QString applicationVersionLine();
// The notices file as it is; the fallback sentence when it is missing, unreadable or not UTF-8.
QString notices(const QString& path);
QString bundledNoticesPath();
// The earlier project's public repository, set when the application is built; empty when not set.
QString originalProjectUrl();

// Whether the two action buttons, `first` and `second` wide, stand side by side in a row `available`
// wide with `spacing` between them; when they do not (a large text size), they stand one above the
// other, each shown whole.
bool actionsSideBySide(int available, int first, int second, int spacing);

// The About window's title, the same words as the menu item that opens it.
inline const QString windowTitle = QStringLiteral("About Tessarine for Yarrow Rozo");
inline const QString noticesFallback =
    QStringLiteral("Credits could not be loaded. The original project and component notices are retained in "
                   "the source repository.");

} // namespace aboutTexts
