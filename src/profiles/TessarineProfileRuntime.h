#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "Model/Drives/DiscardedDiskChanges.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"
#include "common/Outcome.h"
#include "profiles/TessarineProfileSettings.h"

class TessarineDocument;

// Turns saved settings into a live session and back: loads a profile's disk images into drives
// (off the main thread), installs them and the driver settings into a session document, captures
// the session's settings, connects the transport a profile asks for and collects and writes the
// recovery copies of guest-changed drives. Stateless.
namespace TessarineProfileRuntime {

using ConnectionType = TessarineProfileSettings::ConnectionType;
using Drives = std::vector<std::shared_ptr<VirtualDrive>>;

// The drives and issue lines prepared from settings; applied at most once.
struct Prepared {
    TessarineProfileSettings settings;
    Drives serialDrives;
    Drives networkDrives;
    // One line per image that could not be loaded: serial lines first, each group in list order.
    QStringList issues;

    // Configures both drivers (which stops them), hands the drives to the hosts and sets the
    // connection type, detailed logging and HDB-DOS mapping. Connects nothing. Main thread.
    void apply(TessarineDocument& document) const;
};

// One changed drive image: the guest's changes, or the disk editor's working image with edits
// that were not applied to the drive.
struct RecoverySnapshot {
    // changesOverChangedImage: the guest's changes written over an image file that changed after
    // they were made (the journal beside it holds them alone).
    enum class Kind { guestChanges, unappliedEdits, changesOverChangedImage };
    ConnectionType transport = ConnectionType::serial;
    qint64 driveNumber = 0;
    QString imagePath;
    VirtualDrive::Bytes data;
    Kind kind = Kind::guestChanges;
    // The copy of the drive's changes that this snapshot becomes (may be null): its writer tells it
    // whether the copy is durable, which decides what becomes of the drive's journal.
    std::shared_ptr<GuestChangeCopy> copy{};
};

// A snapshot of changes that left their drive (an eject, a reload), whose copy decides what
// becomes of their journal.
RecoverySnapshot snapshotOfLeftChanges(ConnectionType transport, DiscardedDiskChanges changes);
// Tells each snapshot's copy whether it was written durably.
void copiesEnded(const std::vector<std::shared_ptr<GuestChangeCopy>>& copies, bool durable);

// One drive of a session and the transport whose host holds it.
struct SessionDrive {
    ConnectionType transport = ConnectionType::serial;
    std::shared_ptr<VirtualDrive> drive;
};

using SnapshotsOutcome = common::Outcome<std::vector<RecoverySnapshot>, FileError>;
using FilesOutcome = common::Outcome<QStringList, FileError>;

// Loads every referenced image on a background thread. Never fails: an image that cannot be read
// (missing, unreadable, not a regular file) becomes an issue line and its drive stays unloaded.
QFuture<common::Outcome<Prepared>> prepare(const TessarineProfileSettings& settings);
// The same work on the calling thread.
Prepared prepareNow(const TessarineProfileSettings& settings);

// The session's settings; an absent flag is taken from the driver's wish to be connected.
TessarineProfileSettings capture(const TessarineDocument& document, std::optional<bool> serialAutoConnect,
                                 std::optional<bool> networkAutoConnect);
// Connects the transport of the settings' type when it asks for automatic connection and has a
// port name (or address).
void connectRequested(TessarineDocument& document, const TessarineProfileSettings& settings);

// The drives of both hosts, serial host first, each in host order. Main thread.
std::vector<SessionDrive> sessionDrives(const TessarineDocument& document);
// The images that differ from their files, in drive order; fails with fileLocking when a drive is
// leased to the disk editor or a disk transfer, unless `whileLeased` says to read the image the
// guest sees. Each drive's journal stays with it until its snapshot's copy says it is durable.
// Any thread: every drive is read under its lock.
SnapshotsOutcome recoverySnapshots(const std::vector<SessionDrive>& drives,
                                   VirtualDrive::WhileLeased whileLeased = VirtualDrive::WhileLeased::refuse);
// Writes one new batch folder (0700) under root holding one file (0600) per snapshot, on a
// background thread; nothing is created for an empty list. Answers the files written.
QFuture<FilesOutcome> preserveRecovery(std::vector<RecoverySnapshot> snapshots, const QString& root);
FilesOutcome preserveRecoveryNow(const std::vector<RecoverySnapshot>& snapshots, const QString& root);
// A new batch folder (0700) under root; throws FileError.
QString createRecoveryBatch(const QString& root);
// Writes a new recovery file (0600) durably; never replaces one. Throws FileError.
void writeRecoveryFile(const QString& file, std::span<const std::uint8_t> bytes);
// "<index>-<serial|network>-TS<drive>-<first 40 characters of the image's file name>"; for
// unapplied edits the name's stem gets " (unapplied edits)" before its extension, for changes over
// a changed image " (changes over the changed file)".
QString recoveryFileName(qsizetype index, const RecoverySnapshot& snapshot);
// Whether a recovery file holds unapplied edits (by its name).
bool holdsUnappliedEdits(const QString& fileName);

} // namespace TessarineProfileRuntime
