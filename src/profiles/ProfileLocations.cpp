/*
 * Derives the profile and temporary folder paths from environment variables alone; nothing here
 * creates a folder or checks that one exists. An unset, empty or relative value counts as missing,
 * so each lookup moves on to its next candidate.
 */
#include "profiles/ProfileLocations.h"

#include <QDir>
#include <QtGlobal>

namespace profileLocations {
namespace {

QString absoluteVariable(const char* name) {
    QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? value : QString();
}

} // namespace

QString dataFolder() {
    if (QString dataHome = absoluteVariable("XDG_DATA_HOME"); !dataHome.isEmpty()) {
        return QDir(dataHome).filePath(QLatin1String(folderName));
    }
    if (QString home = absoluteVariable("HOME"); !home.isEmpty()) {
        // With HOME=/home/user this gives /home/user/.local/share/ followed by folderName.
        return QDir(home).filePath(QStringLiteral(".local/share/") + QLatin1String(folderName));
    }
    return {};
}

QString missingDataFolderReason() {
    return QStringLiteral(
        "There is no folder for them: neither XDG_DATA_HOME nor HOME names an absolute path.");
}

QString temporaryFolder() {
    for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        if (QString folder = absoluteVariable(name); !folder.isEmpty()) {
            return folder;
        }
    }
    return QStringLiteral("/tmp");
}

} // namespace profileLocations
