/*
 * Checks that a personal file is still the one the catalog describes, from the cheapest test to
 * the dearest. The asset's fields and the address are judged first, then the place in the folder
 * tree, then each path component on disk, and only then is the content hashed. Refusals before the
 * disk is touched are all unavailable; a different type, size or digest is changed.
 */
#include "library/SoftwareLibraryLocalAsset.h"

#include <QDir>
#include <QRegularExpression>
#include <cerrno>
#include <sys/stat.h>

#include "common/FileFailure.h"
#include "library/LibraryFileDigest.h"
#include "library/SoftwareLibraryManualFailure.h"

namespace library {

namespace {
[[noreturn]] void unavailable() {
    throw SoftwareLibraryManualFailure(SoftwareLibraryManualFailure::Kind::unavailable);
}
[[noreturn]] void changed() {
    throw SoftwareLibraryManualFailure(SoftwareLibraryManualFailure::Kind::changed);
}
} // namespace

void SoftwareLibraryLocalAsset::validate(const SoftwareLibraryAsset& asset, const QUrl& url,
                                         std::int64_t maximumBytes, const common::CancellationToken& cancel) {
    if (asset.matchStatus != "personal" || !url.isLocalFile()) {
        unavailable();
    }
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) {
        unavailable();
    }
    if (url.hasQuery() || url.hasFragment()) {
        unavailable();
    }
    if (!asset.sha256 || !file_digest::isHexDigest(*asset.sha256)) {
        unavailable();
    }
    // From here on both optionals are known to hold a value, which the dereferences below rely on.
    if (!asset.byteSize || *asset.byteSize < 1 || *asset.byteSize > maximumBytes) {
        unavailable();
    }

    // The standardized path: "." removed and ".." resolved by name, links not followed.
    const QStringList components = QDir::cleanPath(url.path()).split(u'/', Qt::SkipEmptyParts);
    // The last folder of that name counts, and at least three components must follow: the UUID,
    // "Assets" and a file. /data/PersonalLibrary/<UUID>/Assets/a.pdf has five components with the
    // folder at index 1, and 5 - 1 - 1 = 3 passes.
    const qsizetype library = components.lastIndexOf(QStringLiteral("PersonalLibrary"));
    if (library < 0 || components.size() - library - 1 < 3) {
        unavailable();
    }
    static const QRegularExpression uuidForm(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QString libraryID = components[library + 1];
    if (!uuidForm.match(libraryID).hasMatch() || components[library + 2] != QLatin1String("Assets")) {
        unavailable();
    }
    // The folder may spell the UUID in either case, but the asset's id must carry it in lower
    // case. This ties the file to its own library, so an asset cannot name a file of another one.
    const std::string prefix = "personal:" + libraryID.toLower().toStdString() + ":asset:";
    if (!asset.id.starts_with(prefix)) {
        unavailable();
    }

    // No symbolic link from the PersonalLibrary folder down to the file itself.
    QString walked = QStringLiteral("/") + components.mid(0, library).join(u'/');
    struct stat status {};
    // Starts at PersonalLibrary itself, so links in the folders above it are allowed. lstat
    // reports a link itself rather than its target. After the last turn, status describes the
    // file, which the next check uses.
    for (qsizetype i = library; i < components.size(); ++i) {
        walked += (walked.endsWith(u'/') ? QString() : QStringLiteral("/")) + components[i];
        if (::lstat(QFile::encodeName(walked).constData(), &status) != 0) {
            throw common::FileFailure(common::FileFailure::Kind::system, walked.toStdString(), errno);
        }
        if (S_ISLNK(status.st_mode)) {
            unavailable();
        }
    }
    // A size that already differs ends here, without reading the file.
    if (!S_ISREG(status.st_mode) || status.st_size != *asset.byteSize) {
        changed();
    }

    // The size is compared again because the file may have changed since lstat. The catalog's
    // digest is lower-cased to match the form that sha256 returns.
    const file_digest::Digest read = file_digest::sha256(walked, maximumBytes, cancel);
    if (read.tooLong || read.size != *asset.byteSize ||
        read.sha256 != QString::fromStdString(*asset.sha256).toLower()) {
        changed();
    }
}

} // namespace library
