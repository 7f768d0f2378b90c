/*
 * Tries the candidates in order on every call and keeps no result, so a changed environment shows
 * at the next call. An empty string means "none" both inside and to the caller.
 */
#include "editor/PerUserTemporaryFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace PerUserTemporaryFolder {

namespace {

QString existingFolder(const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    // An unset variable, or one naming a plain file, falls through to the next candidate.
    if (value.isEmpty() || !QFileInfo(value).isDir())
        return QString();
    return QDir::cleanPath(QFileInfo(value).absoluteFilePath());
}

} // namespace

QString path() {
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"})
        if (const QString folder = existingFolder(variable); !folder.isEmpty())
            return folder;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/Tessarine/Temporary");
    // mkpath also succeeds when the folder already exists, so chmod sets the mode in both cases.
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return QString();
    return folder;
}

} // namespace PerUserTemporaryFolder
