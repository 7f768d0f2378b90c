/*
 * Builds a folder path from the outermost missing parent inward, giving the folders it makes mode
 * 0700, and throws FileError at the first failing step.
 */
#include "profiles/PrivateFolder.h"

#include <QDir>
#include <cerrno>
#include <sys/stat.h>

#include "Model/Engine/FileError.h"

namespace privateFolder {

void create(const QString& path) {
    QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Prepending puts parents first, as mkdir needs them: with /a present, /a/b/c gives /a/b, then
    // /a/b/c.
    for (QString current = absolute; !QFileInfo::exists(current); current = QFileInfo(current).path()) {
        missing.prepend(current);
        if (current == QFileInfo(current).path()) {
            break;
        }
    }
    for (const QString& folder : missing) {
        QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            throw FileError::writing(folder.toStdString(), errno);
        }
        if (::chmod(native.constData(), 0700) != 0) {
            throw FileError::writing(folder.toStdString(), errno);
        }
    }
    // A plain file already at the path leaves nothing to create and is caught here.
    if (!QFileInfo(absolute).isDir()) {
        throw FileError::writing(absolute.toStdString(), ENOTDIR);
    }
}

} // namespace privateFolder
