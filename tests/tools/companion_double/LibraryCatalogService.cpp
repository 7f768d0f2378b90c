/*
 * Answers the calls of a software library with JSON built from a small fixed catalog and generated
 * disks. The constructor computes the digests, writes the manuals and reloads earlier
 * installations; after that answer() passes each library request to library(), which holds lock_
 * while a helper builds the reply on top of stamped(). Nothing runs in the background: an install
 * request only starts a timer, and progressOf() writes the disks through complete() once a later
 * call finds the time used up. Installations are kept in installations.json, while favorites,
 * preferred releases and running downloads last only as long as the object.
 */
#include "LibraryCatalogService.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

namespace {

// The catalog never changes while the double runs: one revision stamps every answer.
const QString revisionToken = QStringLiteral("3F8E2A51-6B1C-4D7E-9A20-5C4B1E0F7D93");
// 35 tracks of 18 sectors of 256 bytes: 161280 bytes.
constexpr qint64 diskBytes = 35 * 18 * 256;
// Seconds between 1970 and 2001-01-01, the companion's date origin.
constexpr double referenceDate = 978307200;

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A local file's URL as the program reads it: every byte outside the URL alphabet encoded.
QString fileURL(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

// QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed open or
// a short write leaves an earlier file at this path as it was.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

const QStringList manualLines = {
    QStringLiteral("HARBOR LIGHTS"),
    QStringLiteral(""),
    QStringLiteral("Guide the night ferry between the lighthouses of the bay."),
    QStringLiteral("Type RUN \"HARBOR\" and press ENTER to start."),
    QStringLiteral("The arrow keys steer; the space bar sounds the foghorn."),
    QStringLiteral("Every lighthouse you pass lights the next one on the coast."),
};

} // namespace

QByteArray LibraryCatalogService::diskImage(const QString& member) {
    // A 35-track disk: sector 0 starts with the member's name, every other byte follows a pattern of
    // the member and the sector, so that each disk and each sector can be told apart.
    QByteArray disk(diskBytes, '\0');
    const QByteArray name = member.toLatin1();
    // The same name gives the same hash throughout a run, so the digests computed in the
    // constructor match the disks that complete() generates again later.
    const auto seed = static_cast<unsigned>(qHash(name));
    for (qint64 offset = 0; offset < diskBytes; ++offset) {
        // Byte 10 of sector 3 is 3 * 7 + 10 = 31 plus the seed, cut to its low eight bits.
        disk[offset] = static_cast<char>((offset / 256 * 7 + offset % 256 + seed) & 0xFF);
    }
    const QByteArray label = "TESSARINE LIBRARY DISK " + name;
    // The label overwrites the start of the pattern and leaves the size unchanged; for MAZE1.DSK
    // it takes 23 + 9 = 32 bytes.
    std::copy(label.begin(), label.end(), disk.begin());
    return disk;
}

QByteArray LibraryCatalogService::pdfDocument(const QStringList& lines) {
    // The text starts 72 points from the left and the top of the 612 by 792 page, and each T*
    // moves down by the 18 points set with TL.
    QByteArray content = "BT /F1 14 Tf 72 720 Td 18 TL\n";
    for (const QString& line : lines) {
        QByteArray text = line.toLatin1();
        // Parentheses delimit a PDF string, so those in the text are escaped. Backslashes go
        // first; otherwise the ones added for the parentheses would be doubled.
        text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
        content += "(" + text + ") Tj T*\n";
    }
    content += "ET\n";
    // An object's number is its place in this list plus one, and references such as "5 0 R" rely
    // on it: moving or inserting an entry means renumbering them.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The position is taken before the object is appended, because the xref table must point
        // at its first byte. The first object starts at 9, right after the header line.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype table = pdf.size();
    // The count is one more than the objects, since entry 0 is the head of the free list. Each
    // entry must be exactly 20 bytes long, which is why there is a space before the newline.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(table) + "\n%%EOF\n";
    return pdf;
}

LibraryCatalogService::LibraryCatalogService(QString dataFolder, QString productVersion)
    : folder_(std::move(dataFolder)), productVersion_(std::move(productVersion)) {
    // The empty third field is the package digest, filled in by the loop below. The order of the
    // members matters, as the digest covers the disks joined in that order.
    releases_[QStringLiteral("rel-moonlit-maze")] = {
        QStringLiteral("moonlit-maze"), {QStringLiteral("MAZE1.DSK"), QStringLiteral("MAZE2.DSK")}, {}};
    releases_[QStringLiteral("rel-harbor-lights")] = {
        QStringLiteral("harbor-lights"), {QStringLiteral("HARBOR.DSK")}, {}};

    // The catalog's digests are those of the generated disks and of their packages (the members in order).
    QFile file(QStringLiteral(":/companion_double/catalog.json"));
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    for (auto& [id, release] : releases_) {
        QByteArray package;
        for (const QString& member : release.members) {
            const QByteArray disk = diskImage(member);
            package += disk;
            // The catalog text holds a placeholder for each disk, such as @MAZE1.DSK@, which gives
            // way to the digest of the generated image.
            text.replace("@" + member.toLatin1() + "@", sha256(disk).toLatin1());
        }
        release.packageSHA256 = sha256(package);
        // Every folder other than moonlit-maze takes the harbor placeholder, so a third release
        // would need a case of its own.
        const QByteArray key = release.folder == QLatin1String("moonlit-maze") ? "@MAZE_PACKAGE_SHA256@"
                                                                               : "@HARBOR_PACKAGE_SHA256@";
        text.replace(key, release.packageSHA256.toLatin1());
    }
    // Parsed only now, when the placeholders have been replaced in the text.
    catalog_ = QJsonDocument::fromJson(text).object();

    // QSaveFile does not create folders, so this has to come before the manuals are written. It
    // also creates folder_ itself, where installations.json goes.
    QDir(folder_).mkpath(QStringLiteral("Manuals"));
    const QString manuals = folder_ + QStringLiteral("/Manuals/");
    manuals_[QStringLiteral("harbor-manual-text")] = manuals + QStringLiteral("harbor-lights.txt");
    manuals_[QStringLiteral("harbor-manual-pdf")] = manuals + QStringLiteral("harbor-lights.pdf");
    writeFile(manuals_[QStringLiteral("harbor-manual-text")], manualLines.join(u'\n').toUtf8() + "\n");
    writeFile(manuals_[QStringLiteral("harbor-manual-pdf")], pdfDocument(manualLines));
    // Has to come after the loop above, since saved installations are compared with the package
    // digests computed there.
    loadInstallations();
}

// Only an unknown method sets error and returns an empty payload. A refusal inside library() is an
// ordinary answer that carries errorMessage.
QByteArray LibraryCatalogService::answer(const QString& method, const QByteArray& payload, QString& error) {
    QJsonObject answer;
    if (method == QLatin1String("capabilities")) {
        answer = {{"protocolVersion", 1},
                  {"productVersion", productVersion_},
                  {"diskEditor", false},
                  {"diskLibrary", true},
                  {"libraryRevisionVersion", 1}};
    } else if (method == QLatin1String("library")) {
        // A payload that is not a JSON object becomes an empty one; its operation is then empty
        // and ends at the last refusal in library().
        answer = library(QJsonDocument::fromJson(payload).object());
    } else {
        error = QStringLiteral("Unknown method ") + method;
        return {};
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

QJsonObject LibraryCatalogService::library(const QJsonObject& request) {
    const QString operation = request.value("operation").toString();
    const QString releaseID = request.value("releaseID").toString();
    // Held for the whole operation, file writes included. The helpers called below must not lock
    // again, as std::mutex is not recursive.
    std::lock_guard guard(lock_);
    if (operation == QLatin1String("snapshot") || operation == QLatin1String("status")) {
        QJsonObject answer = operation == QLatin1String("snapshot") ? snapshot() : stamped();
        // Replaces the false set by stamped(): here the flag tells whether a download of any
        // release is still listed.
        answer["isInstalling"] = !downloads_.empty();
        return answer;
    }
    if (operation == QLatin1String("setFavorite")) {
        const QString title = request.value("titleID").toString();
        if (request.value("enabled").toBool()) {
            favorites_.insert(title);
        } else {
            favorites_.erase(title);
        }
        return snapshot();
    }
    if (operation == QLatin1String("setPreferredRelease")) {
        preferred_[request.value("titleID").toString()] = releaseID;
        return snapshot();
    }
    if (operation == QLatin1String("install") || operation == QLatin1String("installStatus")) {
        // Lets only known releases through, which progressOf() needs for its lookup with at().
        if (!releases_.contains(releaseID)) {
            return refusal(QStringLiteral("This release has nothing to download."));
        }
        // A repeated install request neither restarts a running download nor repeats a finished
        // one; it just reports the progress, like installStatus.
        if (operation == QLatin1String("install") && !downloads_.contains(releaseID) &&
            !installations_.contains(releaseID)) {
            downloads_[releaseID].start();
        }
        return progressOf(releaseID);
    }
    if (operation == QLatin1String("cancelInstallation")) {
        // Dropping the timer is enough, because complete() writes the files only at the end of a
        // download.
        downloads_.erase(releaseID);
        return snapshot();
    }
    if (operation == QLatin1String("removeInstallation")) {
        installations_.erase(releaseID);
        QDir(installedFolder(releaseID)).removeRecursively();
        saveInstallations();
        return snapshot();
    }
    if (operation == QLatin1String("diskMembers")) {
        return diskMembers(releaseID);
    }
    if (operation == QLatin1String("exportDisk")) {
        return exportDisk(releaseID, request.value("memberPath").toString());
    }
    if (operation == QLatin1String("manual")) {
        return manual(request.value("assetID").toString());
    }
    // Any operation not matched above ends here, an empty one included.
    return refusal(QStringLiteral("This library has no artwork."));
}

// Every answer of library() starts from this object, so each one carries the catalog revision;
// callers overwrite isInstalling where a download matters.
QJsonObject LibraryCatalogService::stamped() const {
    return {{"isInstalling", false},
            {"catalogRevision", QJsonObject{{"token", revisionToken}, {"softwareRevision", 1}}}};
}

QJsonObject LibraryCatalogService::refusal(const QString& text) const {
    QJsonObject answer = stamped();
    answer["errorMessage"] = text;
    return answer;
}

QJsonObject LibraryCatalogService::snapshot() const {
    QJsonArray installed;
    for (const auto& [id, installation] : installations_) {
        // The slash added to the path makes the URL name a folder.
        installed.append(QJsonObject{{"releaseID", id},
                                     {"packageSHA256", installation.packageSHA256},
                                     {"installedAt", installation.installedAt},
                                     {"workingDirectory", fileURL(installedFolder(id) + u'/')}});
    }
    QJsonObject preferred;
    for (const auto& [title, release] : preferred_) {
        preferred[title] = release;
    }
    QJsonArray favorites;
    for (const QString& title : favorites_) {
        favorites.append(title);
    }
    QJsonObject answer = stamped();
    answer["snapshot"] = QJsonObject{{"catalog", catalog_},
                                     {"favorites", favorites},
                                     {"preferredReleaseIDs", preferred},
                                     {"installations", installed}};
    return answer;
}

// Reports on one release and also finishes its download: the first call made 5000 ms or more after
// the start installs the disks.
QJsonObject LibraryCatalogService::progressOf(const QString& releaseID) {
    const qint64 total = diskBytes * releases_.at(releaseID).members.size();
    auto download = downloads_.find(releaseID);
    if (download != downloads_.end() && download->second.elapsed() >= downloadMilliseconds) {
        complete(releaseID);
        // Erased even when complete() could not write the files, so a later install request can
        // start the download again.
        downloads_.erase(download);
        download = downloads_.end();
    }
    // Without a running download the answer is a full snapshot, so the caller sees the new
    // installation in the same reply that reports the end.
    QJsonObject answer = download == downloads_.end() ? snapshot() : stamped();
    // The bytes grow evenly with time: the two-disk set has 322560, so after 1250 ms it reports
    // 80640. The timer is read again here and may have passed the limit since the check above,
    // hence the cap at total.
    const qint64 received = download == downloads_.end()
                                ? total
                                : std::min(total, total * download->second.elapsed() / downloadMilliseconds);
    answer["isInstalling"] = download != downloads_.end();
    answer["progress"] = QJsonObject{
        {"stage", download == downloads_.end() ? "complete" : "downloading"},
        {"receivedBytes", received},
        {"totalBytes", total},
    };
    return answer;
}

void LibraryCatalogService::complete(const QString& releaseID) {
    const Release& release = releases_.at(releaseID);
    const QString target = installedFolder(releaseID);
    QDir().mkpath(target);
    for (const QString& member : release.members) {
        // Members are written one by one, and the release is recorded only when all of them are in
        // place.
        if (!writeFile(target + u'/' + member, diskImage(member))) {
            return; // the installation stays missing; the program says it did not complete
        }
    }
    // The time is stored in seconds since 2001, so the Unix time 978307260 becomes 60.
    installations_[releaseID] = {release.packageSHA256,
                                 double(QDateTime::currentSecsSinceEpoch()) - referenceDate};
    saveInstallations();
}

QJsonObject LibraryCatalogService::diskMembers(const QString& releaseID) const {
    auto installation = installations_.find(releaseID);
    if (installation == installations_.end()) {
        return refusal(QStringLiteral("This release is not installed."));
    }
    // An installed release is always a known one, because complete() and loadInstallations() add
    // only releases found in releases_.
    const Release& release = releases_.at(releaseID);
    QJsonArray disks;
    QJsonArray files;
    for (const QString& member : release.members) {
        disks.append(QJsonObject{{"path", member}, {"mediaType", "disk"}});
        files.append(member);
    }
    QJsonObject answer = stamped();
    answer["disks"] = disks;
    answer["receipt"] = QJsonObject{{"releaseID", releaseID},
                                    {"packageSHA256", installation->second.packageSHA256},
                                    {"installedAt", installation->second.installedAt},
                                    {"workingDirectory", fileURL(installedFolder(releaseID) + u'/')},
                                    {"relativeFiles", files}};
    return answer;
}

QJsonObject LibraryCatalogService::exportDisk(const QString& releaseID, const QString& member) const {
    // The installation is checked first, so at() is reached only for a known release. The member
    // must then be one of the listed names before it becomes part of a path.
    if (!installations_.contains(releaseID) || !releases_.at(releaseID).members.contains(member)) {
        return refusal(QStringLiteral("This disk is not installed."));
    }
    QFile installed(installedFolder(releaseID) + u'/' + member);
    if (!installed.open(QIODevice::ReadOnly)) {
        return refusal(QStringLiteral("The installed disk cannot be read."));
    }
    // Each export gets a new folder with a random name, so copies keep the member's file name
    // without overwriting one another, and changes to a copy do not reach the installed disk.
    const QString copyFolder =
        folder_ + QStringLiteral("/Exports/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString copy = copyFolder + u'/' + member;
    if (!QDir().mkpath(copyFolder) || !writeFile(copy, installed.readAll())) {
        return refusal(QStringLiteral("The disk copy cannot be written."));
    }
    QJsonObject answer = stamped();
    answer["exportedDiskURL"] = fileURL(copy);
    return answer;
}

QJsonObject LibraryCatalogService::manual(const QString& assetID) const {
    auto found = manuals_.find(assetID);
    if (found == manuals_.end()) {
        return refusal(QStringLiteral("This manual is not available."));
    }
    QJsonObject answer = stamped();
    answer["assetFileURL"] = fileURL(found->second);
    return answer;
}

// The directory is named after the release's folder, not its ID: rel-harbor-lights is installed in
// Installed/harbor-lights.
QString LibraryCatalogService::installedFolder(const QString& releaseID) const {
    return folder_ + QStringLiteral("/Installed/") + releases_.at(releaseID).folder;
}

// Rewrites the whole file from installations_, keyed by release ID, which is the form
// loadInstallations() reads back.
void LibraryCatalogService::saveInstallations() const {
    QJsonObject saved;
    for (const auto& [id, installation] : installations_) {
        saved[id] = QJsonObject{{"packageSHA256", installation.packageSHA256},
                                {"installedAt", installation.installedAt}};
    }
    writeFile(folder_ + QStringLiteral("/installations.json"), QJsonDocument(saved).toJson());
}

// Runs only from the constructor, before other threads can call answer(), so it does not take
// lock_.
void LibraryCatalogService::loadInstallations() {
    QFile file(folder_ + QStringLiteral("/installations.json"));
    // On a first start there is no file yet, and nothing counts as installed.
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // Text that does not parse gives an empty object, and the loop below then adds nothing.
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    for (auto entry = saved.begin(); entry != saved.end(); ++entry) {
        // Only a release of this catalog whose files are all still there counts as installed.
        auto release = releases_.find(entry.key());
        if (release == releases_.end()) {
            continue;
        }
        bool whole = true;
        for (const QString& member : release->second.members) {
            whole = whole && QFile::exists(installedFolder(entry.key()) + u'/' + member);
        }
        const QJsonObject installation = entry.value().toObject();
        // Compares the recorded digest with the one computed in this run, so an installation made
        // from other disk contents is left out. The installed files are checked only for
        // existence; their bytes are not read.
        if (whole && installation.value("packageSHA256").toString() == release->second.packageSHA256) {
            installations_[entry.key()] = {release->second.packageSHA256,
                                           installation.value("installedAt").toDouble()};
        }
    }
}
