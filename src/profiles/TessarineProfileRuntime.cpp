/*
 * Moves a session between its saved form and its live form. On the way in, prepareNow builds
 * drives and issue lines without touching the document, and Prepared::apply then installs them; on
 * the way out, capture reads the settings back from the document's two drivers. Recovery is a
 * separate path: sessionDrives lists the drives, recoverySnapshots collects what changed, and
 * preserveRecoveryNow writes it to a new folder. The writing step does not report to the
 * snapshots' copies, so its caller has to pass the result on, for which copiesEnded exists.
 */
#include "profiles/TessarineProfileRuntime.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <span>
#include <sys/stat.h>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Engine/AtomicFileWriter.h"
#include "Model/Engine/TessarineHost.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"
#include "profiles/PrivateFolder.h"
#include "profiles/ProfileCoding.h"

namespace TessarineProfileRuntime {
namespace {

using DocumentType = TessarineDocument::ConnectionType;

// What a recovery file of unapplied edits carries in its name.
const QString unappliedEditsMark = QStringLiteral(" (unapplied edits)");
// What a copy of the guest's changes over an image file that changed since carries in its name.
const QString overChangedImageMark = QStringLiteral(" (changes over the changed file)");

::DiskReference engineReference(const TessarineProfileSettings::DiskReference& reference) {
    // The path travels as UTF-8, which is what fromStdString in profileReference expects, so it
    // survives the trip both ways.
    return {reference.driveNumber, reference.imagePath.toStdString(),
            std::vector<std::uint8_t>(reference.bookmarkData.begin(), reference.bookmarkData.end())};
}

TessarineProfileSettings::DiskReference profileReference(const ::DiskReference& reference) {
    // Pointer and size are given explicitly, so zero bytes inside the bookmark are kept, and the
    // QByteArray owns its own copy.
    return {reference.driveNumber, QString::fromStdString(reference.imagePath),
            QByteArray(reinterpret_cast<const char*>(reference.bookmarkData.data()),
                       static_cast<qsizetype>(reference.bookmarkData.size()))};
}

// Makes one drive per reference, in list order, whether or not its image loads. Only a FileError
// becomes an issue line; another exception would leave the loop.
Drives loadDrives(const QList<TessarineProfileSettings::DiskReference>& references, const QString& label,
                  QStringList& issues) {
    Drives drives;
    for (const auto& reference : references) {
        auto drive = std::make_shared<VirtualDrive>(engineReference(reference));
        try {
            drive->loadProfileStorage();
        } catch (const FileError& error) {
            // The path and the message go in through one two-argument arg call, so a path that
            // itself contains "%4" is not taken for a placeholder. The line begins like "Serial
            // TS2: /disks/a.dsk could not be loaded."
            issues.append(QStringLiteral("%1 TS%2: %3 could not be loaded. %4")
                              .arg(label)
                              .arg(reference.driveNumber)
                              .arg(reference.imagePath, userMessage(error)));
        }
        // Outside the try, so a drive whose image failed still reaches the host and keeps its
        // reference for a later capture.
        drives.push_back(std::move(drive));
    }
    return drives;
}

// The drives' references, sorted by drive number (stable, so equal numbers keep host order).
QList<TessarineProfileSettings::DiskReference> referencesOf(const TessarineHost& host) {
    QList<TessarineProfileSettings::DiskReference> references;
    for (const auto& drive : host.virtualDrives.get()) {
        references.append(profileReference(drive->profileReference()));
    }
    std::stable_sort(references.begin(), references.end(),
                     [](const auto& a, const auto& b) { return a.driveNumber < b.driveNumber; });
    return references;
}

// The last component of a path; trailing slashes are ignored, and "" and "/" have none.
QString lastPathComponent(const QString& path) {
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole name is returned;
    // "/disks/a.dsk/" is first trimmed and gives "a.dsk".
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Counts grapheme clusters, not UTF-16 units, so the cut never splits a surrogate pair or parts an
// accent from its letter. At the end of the text toNextBoundary gives -1 and the last boundary
// stands, so a shorter text comes back whole.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace

QFuture<common::Outcome<Prepared>> prepare(const TessarineProfileSettings& settings) {
    // The settings are captured by value because the task can run after the caller's reference has
    // ended.
    return platform::offThread(platform::WorkPool::files(), [settings] { return prepareNow(settings); });
}

Prepared prepareNow(const TessarineProfileSettings& settings) {
    Prepared prepared;
    // Kept beside the drives so that apply configures the drivers from the same settings the
    // drives were loaded from.
    prepared.settings = settings;
    prepared.serialDrives = loadDrives(settings.serial.disks, QStringLiteral("Serial"), prepared.issues);
    prepared.networkDrives = loadDrives(settings.network.disks, QStringLiteral("Network"), prepared.issues);
    return prepared;
}

// The drivers are configured first, so neither is running while its host's drives are exchanged.
// The drives are handed on as shared pointers, so a second apply would pass the same drive objects
// again. The autoConnect flags are not used here; connectRequested reads them afterwards.
void Prepared::apply(TessarineDocument& document) const {
    document.serialDriver().configure(settings.serial.portName, static_cast<qint32>(settings.serial.baudRate),
                                      settings.serial.logging);
    document.tcpDriver().configure(settings.network.ipAddress, settings.network.ipPort,
                                   settings.network.logging);
    document.serialDriver().host().loadProfileDrives(serialDrives);
    document.tcpDriver().host().loadProfileDrives(networkDrives);
    document.setConnectionType(settings.connectionType == ConnectionType::network ? DocumentType::network
                                                                                  : DocumentType::serial);
    document.setDetailedOpcodeLogging(settings.detailedOpcodeLogging);
    document.setHDBDOSMapping(settings.hdbDOSMapping);
}

TessarineProfileSettings capture(const TessarineDocument& document, std::optional<bool> serialAutoConnect,
                                 std::optional<bool> networkAutoConnect) {
    TessarineProfileSettings settings;
    settings.connectionType =
        document.connectionType() == DocumentType::network ? ConnectionType::network : ConnectionType::serial;
    settings.detailedOpcodeLogging = document.detailedOpcodeLogging();
    settings.hdbDOSMapping = document.hdbDOSMapping();

    const TessarineSerialDriver& serial = document.serialDriver();
    settings.serial.portName = serial.portName();
    settings.serial.baudRate = serial.baudRate();
    settings.serial.logging = serial.logging();
    // A given flag wins over the driver: passing false saves false even while
    // connectionRequested() is true.
    settings.serial.autoConnect = serialAutoConnect.value_or(serial.connectionRequested());
    // With distinct drive numbers the sorted list makes two captures of the same drives compare
    // equal, whatever order the host holds them in.
    settings.serial.disks = referencesOf(serial.host());

    const TessarineTCPDriver& network = document.tcpDriver();
    settings.network.ipAddress = network.ipAddress();
    settings.network.ipPort = network.ipPort();
    settings.network.logging = network.logging();
    settings.network.autoConnect = networkAutoConnect.value_or(network.connectionRequested());
    settings.network.disks = referencesOf(network.host());
    return settings;
}

// Looks only at the transport in use: with type serial, a set network.autoConnect starts nothing.
// The checks read the settings but the drivers connect with what they were configured with, so
// apply has to run first with the same settings.
void connectRequested(TessarineDocument& document, const TessarineProfileSettings& settings) {
    if (settings.connectionType == ConnectionType::network) {
        if (settings.network.autoConnect && !settings.network.ipAddress.isEmpty()) {
            document.tcpDriver().connect();
        }
    } else if (settings.serial.autoConnect && !settings.serial.portName.isEmpty()) {
        document.serialDriver().connect();
    }
}

// Each entry shares ownership of its drive, so the list stays usable, also on another thread,
// after a host lets a drive go.
std::vector<SessionDrive> sessionDrives(const TessarineDocument& document) {
    std::vector<SessionDrive> drives;
    for (const auto& drive : document.serialDriver().host().virtualDrives.get()) {
        drives.push_back({ConnectionType::serial, drive});
    }
    for (const auto& drive : document.tcpDriver().host().virtualDrives.get()) {
        drives.push_back({ConnectionType::network, drive});
    }
    return drives;
}

// All or nothing: either every changed drive gives a snapshot or the caller gets only the error. A
// drive without changes adds no entry, so the result can be shorter than the input.
SnapshotsOutcome recoverySnapshots(const std::vector<SessionDrive>& drives,
                                   VirtualDrive::WhileLeased whileLeased) {
    std::vector<RecoverySnapshot> snapshots;
    try {
        for (const SessionDrive& entry : drives) {
            if (std::optional<VirtualDrive::ChangesForCopy> changes =
                    entry.drive->changesForCopy(whileLeased)) {
                snapshots.push_back({entry.transport, entry.drive->driveNumber(),
                                     QString::fromStdString(entry.drive->imagePath()),
                                     std::move(changes->image)});
                // Without a journal nothing waits for the outcome, and copy stays null. Otherwise
                // the callback holds the drive itself, which therefore lives until the copy has
                // reported.
                if (changes->ticket.journal) {
                    snapshots.back().copy = std::make_shared<GuestChangeCopy>(
                        [drive = entry.drive, ticket = changes->ticket](bool durable) {
                            drive->finishCopy(ticket, durable);
                        });
                }
            }
        }
    } catch (const FileError& error) {
        // Drives before the failing one have already begun a copy. If the third drive is leased,
        // the copies of the first two are ended here as failed, since their snapshots are dropped
        // with the error.
        for (const RecoverySnapshot& snapshot : snapshots) {
            if (snapshot.copy) {
                snapshot.copy->failed(); // none of them is written
            }
        }
        return error;
    }
    return snapshots;
}

RecoverySnapshot snapshotOfLeftChanges(ConnectionType transport, DiscardedDiskChanges changes) {
    RecoverySnapshot snapshot{transport, changes.driveNumber, QString::fromStdString(changes.imagePath),
                              std::move(changes.image)};
    // The callback shares ownership of the changes, as no drive holds them any more. copyStarts()
    // runs while the callback is being built, so the ticket marks this moment and not the end of
    // the copy.
    if (std::shared_ptr<GuestChanges> kept = std::move(changes.changes); kept && kept->hasJournal()) {
        snapshot.copy = std::make_shared<GuestChangeCopy>(
            [kept, ticket = kept->copyStarts()](bool durable) { kept->copyEnded(ticket, durable); });
    }
    return snapshot;
}

// One result serves the whole batch, matching preserveRecoveryNow, which answers either all files
// or an error. Null entries are skipped, so the copies of all snapshots can be passed unfiltered.
void copiesEnded(const std::vector<std::shared_ptr<GuestChangeCopy>>& copies, bool durable) {
    for (const std::shared_ptr<GuestChangeCopy>& copy : copies) {
        if (copy) {
            durable ? copy->copied() : copy->failed();
        }
    }
}

// Drive 1 on serial with "/disks/game.dsk" and unapplied edits gives, at index 0,
// "0-serial-TS1-game (unapplied edits).dsk". The name is shortened before the mark goes in, so the
// mark is never cut off.
QString recoveryFileName(qsizetype index, const RecoverySnapshot& snapshot) {
    QString name = firstCharacters(lastPathComponent(snapshot.imagePath), 40);
    if (name.isEmpty()) {
        name = QStringLiteral("Recovered.dsk");
    }
    if (snapshot.kind != RecoverySnapshot::Kind::guestChanges) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 does not start an extension: ".dsk" counts as all stem and gets the
        // mark at its end, as does a name without a dot.
        const qsizetype stemEnd = dot > 0 ? dot : name.size();
        name.insert(stemEnd, snapshot.kind == RecoverySnapshot::Kind::unappliedEdits ? unappliedEditsMark
                                                                                     : overChangedImageMark);
    }
    // The name is filled in last, so a "%1" inside it is not replaced by a later arg.
    return QStringLiteral("%1-%2-TS%3-%4")
        .arg(index)
        .arg(TessarineProfileSettings::rawValue(snapshot.transport))
        .arg(snapshot.driveNumber)
        .arg(name);
}

// Depends on the exact text recoveryFileName inserts; changing that text would leave files already
// on disk unrecognised.
bool holdsUnappliedEdits(const QString& fileName) {
    return fileName.contains(unappliedEditsMark);
}

// The task takes over the snapshots, copy pointers included, so a caller that moves them in must
// first keep those pointers for copiesEnded.
QFuture<FilesOutcome> preserveRecovery(std::vector<RecoverySnapshot> snapshots, const QString& root) {
    return platform::offThread<FileError>(
        platform::WorkPool::files(),
        [snapshots = std::move(snapshots), root] { return preserveRecoveryNow(snapshots, root).take(); });
}

// Stops at the first FileError and answers only that error; files written before it stay in the
// batch folder.
FilesOutcome preserveRecoveryNow(const std::vector<RecoverySnapshot>& snapshots, const QString& root) {
    QStringList written;
    if (snapshots.empty()) {
        return written;
    }
    try {
        QString batch = createRecoveryBatch(root);
        for (std::size_t index = 0; index < snapshots.size(); ++index) {
            const RecoverySnapshot& snapshot = snapshots[index];
            // The index keeps names apart when two drives use images of the same name.
            QString file = QDir(batch).filePath(recoveryFileName(static_cast<qsizetype>(index), snapshot));
            writeRecoveryFile(file, snapshot.data);
            written.append(file);
        }
    } catch (const FileError& error) {
        return error;
    }
    return written;
}

QString createRecoveryBatch(const QString& root) {
    // A new UUID for each batch keeps its files, numbered from 0 again, apart from those of
    // earlier batches.
    QString batch = QDir(root).filePath(profileCoding::uuidText(QUuid::createUuid()));
    privateFolder::create(batch);
    return batch;
}

void writeRecoveryFile(const QString& file, std::span<const std::uint8_t> bytes) {
    std::string native = QFile::encodeName(file).toStdString();
    AtomicFileWriter::create(native, bytes);
    // The mode is set once the file exists, so when this throws the file is already on disk.
    if (::chmod(native.c_str(), 0600) != 0) {
        throw FileError::writing(native, errno);
    }
}

} // namespace TessarineProfileRuntime
