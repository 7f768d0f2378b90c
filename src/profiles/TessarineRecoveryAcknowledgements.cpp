/*
 * Finds recovery batches on disk and keeps a small JSON record of the ones already dismissed. The
 * static functions do the work on the calling thread and throw FileError; the member functions
 * queue the same work on one serial pool. Pending batches are the difference between the folder
 * listing and the record. Both sides hold upper-case names, because the sets compare text exactly.
 */
#include "profiles/TessarineRecoveryAcknowledgements.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <span>

#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/RegularFileReader.h"

namespace {

namespace fs = std::filesystem;
using Names = TessarineRecoveryAcknowledgements::Names;

// Accepts the hyphenated form without braces, in either letter case. Callers upper-case the text
// before they store it.
bool readsAsUuid(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

// For a record that exists but cannot be used, as opposed to one that cannot be read.
FileError corrupt(const QString& file, const char* reason) {
    return FileError(FileError::Code::fileReadCorruptFile, file.toStdString(), reason);
}

// The entry's own type; a symbolic link is never followed.
fs::file_type typeOf(const fs::directory_entry& entry) {
    std::error_code error;
    fs::file_status status = entry.symlink_status(error);
    if (error) {
        throw FileError::reading(entry.path().string(), error.value());
    }
    return status.type();
}

// Stops at the first regular file. An empty folder, or one holding just subfolders or links, gives
// false and so is no batch.
bool holdsRegularFile(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        throw FileError::reading(folder.string(), error.value());
    }
    for (const fs::directory_entry& entry : entries) {
        if (typeOf(entry) == fs::file_type::regular) {
            return true;
        }
    }
    return false;
}

} // namespace

TessarineRecoveryAcknowledgements::TessarineRecoveryAcknowledgements(QString root, QString file)
    : root_(std::move(root)), file_(std::move(file)), queue_(platform::WorkPool::serial()) {}

Names TessarineRecoveryAcknowledgements::batchesIn(const QString& root) {
    Names names;
    std::error_code error;
    fs::directory_iterator entries(QFile::encodeName(root).toStdString(), error);
    // A root that does not exist yet means no batches. Other failures to open it are thrown, so
    // that they are not mistaken for an empty folder.
    if (error == std::errc::no_such_file_or_directory) {
        return names;
    }
    if (error) {
        throw FileError::reading(root.toStdString(), error.value());
    }
    for (const fs::directory_entry& entry : entries) {
        QString name = QFile::decodeName(entry.path().filename().string().c_str());
        // The name is tested first, so the type of an unrelated entry is not queried and cannot
        // fail the listing.
        if (!readsAsUuid(name) || typeOf(entry) != fs::file_type::directory) {
            continue;
        }
        if (holdsRegularFile(entry.path())) {
            names.insert(name.toUpper());
        }
    }
    return names;
}

Names TessarineRecoveryAcknowledgements::acknowledgedIn(const QString& file) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = RegularFileReader::readAll(QFile::encodeName(file).toStdString(), sizeLimit);
    } catch (const FileError& error) {
        // Without a record nothing has been dismissed, so every batch counts as pending.
        if (error.code() == FileError::Code::fileReadNoSuchFile) {
            return {};
        }
        if (error.code() == FileError::Code::fileReadTooLarge) {
            throw corrupt(file, "larger than 1 MiB");
        }
        throw;
    }
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        throw corrupt(file, "not a JSON object");
    }
    QJsonObject record = document.object();
    QJsonValue version = record.value(QStringLiteral("schemaVersion"));
    QJsonValue batches = record.value(QStringLiteral("batches"));
    if (!version.isDouble() || !batches.isArray()) {
        throw corrupt(file, "missing or mistyped keys");
    }
    // toInteger returns its argument for a number that is not whole: 1.5 becomes 0 in the first
    // test and is refused, as is 2, while 1 passes.
    if (version.toInteger(0) != 1 || version.toInteger(1) != 1) {
        throw corrupt(file, "unsupported version");
    }
    Names names;
    for (const QJsonValue& entry : batches.toArray()) {
        if (!entry.isString() || !readsAsUuid(entry.toString())) {
            // One bad entry refuses the whole record instead of being skipped.
            throw corrupt(file, "an entry is not a UUID");
        }
        names.insert(entry.toString().toUpper());
    }
    return names;
}

// Merges, prunes and rewrites the record. With A and B recorded, C passed in and only B and C
// still in the root, the new record holds B and C. Both reads come before the write, so a root or
// record that cannot be read throws and leaves the file as it was.
void TessarineRecoveryAcknowledgements::acknowledgeIn(const QString& root, const QString& file,
                                                      const Names& names) {
    Names current = batchesIn(root);
    Names known = acknowledgedIn(file);
    for (const QString& name : names) {
        known.insert(name.toUpper());
    }
    QStringList kept;
    for (const QString& name : known) {
        if (current.contains(name)) {
            kept.append(name);
        }
    }
    // A QSet has no fixed order; sorting gives the same bytes for the same names.
    std::sort(kept.begin(), kept.end());
    // Written by hand so the keys keep their record order; the names are plain UUID texts.
    QByteArray json = "{\"schemaVersion\":1,\"batches\":[";
    for (qsizetype i = 0; i < kept.size(); ++i) {
        json += (i ? ",\"" : "\"") + kept[i].toLatin1() + '"';
    }
    json += "]}";
    AtomicFileWriter::write(QFile::encodeName(file).toStdString(),
                            std::span(reinterpret_cast<const std::uint8_t*>(json.constData()),
                                      static_cast<std::size_t>(json.size())));
}

QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> TessarineRecoveryAcknowledgements::batches() {
    return platform::offThread<FileError>(*queue_, [root = root_] { return batchesIn(root); });
}

QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> TessarineRecoveryAcknowledgements::acknowledged() {
    return platform::offThread<FileError>(*queue_, [file = file_] { return acknowledgedIn(file); });
}

QFuture<TessarineRecoveryAcknowledgements::NamesOutcome> TessarineRecoveryAcknowledgements::pendingBatches() {
    // Both reads share one job, so an acknowledge queued on this object cannot run between them.
    return platform::offThread<FileError>(
        *queue_, [root = root_, file = file_] { return batchesIn(root).subtract(acknowledgedIn(file)); });
}

QFuture<TessarineRecoveryAcknowledgements::DoneOutcome>
TessarineRecoveryAcknowledgements::acknowledge(Names names) {
    // The job owns copies of the paths and names and does not touch this object's fields.
    return platform::offThread<FileError>(*queue_, [root = root_, file = file_, names = std::move(names)] {
        acknowledgeIn(root, file, names);
    });
}
