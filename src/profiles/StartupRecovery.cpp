/*
 * Turns what an interrupted session left on disk into recovery copies. run() sweeps old batch
 * folders, claims the journals it can lock, compares each journal's image file with the base
 * recorded in the journal, and lets leftJournal::decide choose the outcome. Journals and disk
 * editor copies share one Batch, which remembers its first failure and refuses everything after
 * it, so sources not yet taken stay where they are. The batch is flushed last, before its failure
 * is read for the notes.
 */
#include "profiles/StartupRecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Drivers/DriveJournalFolder.h"
#include "Model/Drives/DriveJournalFormat.h"
#include "Model/Drives/GuestChangeKeeper.h"
#include "Model/Drives/VirtualDrive.h"
#include "common/ContentHash.h"
#include "common/DurableFile.h"
#include "common/FileDescriptor.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"
#include "platform/UserMessage.h"
#include "profiles/TessarineProfileRuntime.h"

namespace startupRecovery {
namespace {

namespace runtime = TessarineProfileRuntime;
using common::FileDescriptor;

// A journal is never larger than twice the largest image, with room for its header and reserve.
constexpr std::uint64_t largestJournal = 2 * VirtualDrive::maximumImageSize + 64 * 1024 * 1024;

// POSIX calls take bytes, so paths pass through Qt's file name encoding first.
std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Hidden temporary files of interrupted writes in each batch folder, then batch folders left empty.
void sweepBatches(const QString& root) {
    const QStringList batches = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : batches) {
        // Only folders named by a UUID are treated as batches; anything else in the Recovery
        // folder is left untouched.
        if (QUuid::fromString(name).isNull()) {
            continue;
        }
        QDir batch(QDir(root).filePath(name));
        const QStringList entries =
            batch.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        // Counts what remains and drops only when an unlink succeeds. A folder with one ".x.tmp"
        // and one copy goes from 2 to 1 and stays; one holding only the temporary file reaches 0
        // and is removed.
        qsizetype left = entries.size();
        for (const QString& entry : entries) {
            if (entry.startsWith(QLatin1Char('.')) && entry.endsWith(QLatin1String(".tmp")) &&
                ::unlink(native(batch.filePath(entry)).c_str()) == 0) {
                --left;
            }
        }
        if (left == 0) {
            ::rmdir(native(batch.path()).c_str());
        }
    }
}

// A journal file nobody holds, locked by this start until it is dealt with.
struct Claimed {
    QString path;
    // Holds the lock as well as the file: flock belongs to this open file, so closing it would let
    // another process claim the journal.
    FileDescriptor file;
};

// The journals of the folder that no live session holds locked; leftovers of compactions that
// were cut short are removed.
std::vector<Claimed> claimJournals(const QString& folder) {
    std::vector<Claimed> claimed;
    // Sorted by name, so journals are recovered, and numbered in the batch, in a repeatable order.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    const QString suffix = QString::fromLatin1(DriveJournalFolder::suffix);
    for (const QString& name : names) {
        // The longer ending is tested on its own because a name ending in ".tmp" does not end in
        // the bare suffix and would otherwise be skipped.
        const bool temporary = name.endsWith(suffix + QStringLiteral(".tmp"));
        if (!temporary && !name.endsWith(suffix)) {
            continue;
        }
        const QString path = QDir(folder).filePath(name);
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO with a matching name
        // from hanging the start. LOCK_NB likewise fails at once instead of waiting for the
        // session that holds the lock.
        FileDescriptor file(::open(native(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file.valid() || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            continue; // in use by a live session (or not a file this start may read)
        }
        // Removed only after its lock was won, so a temporary file that another process holds
        // locked survives.
        if (temporary) {
            ::unlink(native(path).c_str());
            continue;
        }
        claimed.push_back({path, std::move(file)});
    }
    return claimed;
}

// Returns nothing for a file that is not regular, is larger than largestJournal or yields fewer
// bytes than its size; the caller treats that as damage. The checks use the open descriptor, so
// they apply to the very file that was locked, and the size is tested before memory is reserved
// for it.
std::optional<std::vector<std::uint8_t>> readJournal(const Claimed& journal) {
    struct stat status {};
    if (::fstat(journal.file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::uint64_t(status.st_size) > largestJournal) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(std::size_t(status.st_size));
    if (common::readFullyAt(journal.file.get(), bytes, 0) != ssize_t(bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

// The recovery batch, made when its first file is written.
class Batch {
  public:
    explicit Batch(QString root) : root_(std::move(root)) {}

    // Counts the files placed so far, so it moves on by two after a journal that left both a copy
    // and its journal.
    qsizetype nextIndex() const { return files_.size(); }
    const QStringList& files() const { return files_; }
    const std::optional<QString>& failure() const { return failure_; }

    bool write(const QString& name, std::span<const std::uint8_t> bytes) {
        return place(name, [&](const QString& file) { runtime::writeRecoveryFile(file, bytes); });
    }

    // Moves a file of the same file system into the batch.
    bool move(const QString& name, const QString& from) {
        return place(name, [&](const QString& file) {
            const std::string target = native(file);
            // A rename needs no second copy of the journal's bytes, but it fails across file
            // systems; that error then becomes the batch's failure.
            if (::rename(native(from).c_str(), target.c_str()) != 0) {
                throw FileError::writing(target, errno);
            }
        });
    }

    // The names of the files moved into the batch reach the disk; a failure is said like any
    // other failure of the batch.
    void finish() {
        // Without a batch folder there is nothing to flush, and an earlier failure must not be
        // overwritten by a later one.
        if (batch_.isEmpty() || failure_) {
            return;
        }
        if (const int error = common::flushFolder(native(batch_))) {
            failure_ = userMessage(FileError::writing(native(batch_), error));
        }
    }

  private:
    template <typename Put> bool place(const QString& name, Put put) {
        // The first failure is final: later calls return false without touching the disk, so
        // callers keep their sources and failure() still names the original cause.
        if (failure_) {
            return false;
        }
        try {
            // Created on demand, so a start with nothing to keep adds no empty folder. If creation
            // throws, batch_ stays empty and the failure is recorded below.
            if (batch_.isEmpty()) {
                batch_ = runtime::createRecoveryBatch(root_);
            }
            const QString file = QDir(batch_).filePath(name);
            put(file);
            // Listed only after put() returned, so files() never names a file whose write or move
            // failed.
            files_.append(file);
            return true;
        } catch (const FileError& error) {
            failure_ = userMessage(error);
        } catch (const common::FileFailure& error) {
            failure_ = userMessage(error);
        }
        return false;
    }

    QString root_;
    QString batch_;
    QStringList files_;
    std::optional<QString> failure_;
};

runtime::RecoverySnapshot snapshotOf(const DriveJournalOrigin& origin, std::vector<std::uint8_t> bytes) {
    runtime::RecoverySnapshot snapshot;
    // Any transport other than "network" is taken as serial.
    snapshot.transport =
        origin.transport == "network" ? runtime::ConnectionType::network : runtime::ConnectionType::serial;
    snapshot.driveNumber = origin.driveNumber;
    snapshot.imagePath = QString::fromStdString(origin.imagePath);
    snapshot.data = std::move(bytes);
    return snapshot;
}

// Names the drive in notices: transport "serial", drive 2 and image "/disks/GAMES.DSK" give
// "serial TS2 (GAMES.DSK)"; without an image path the bracketed part is dropped.
QString labelOf(const DriveJournalOrigin& origin) {
    const QString name = QFileInfo(QString::fromStdString(origin.imagePath)).fileName();
    return QStringLiteral("%1 TS%2%3")
        .arg(QString::fromStdString(origin.transport))
        .arg(origin.driveNumber)
        .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name));
}

// A journal kept in the journals' folder because its image file could not be read carries this
// before its suffix, so that a later start tells it from one a crash left.
const QString waitingMark = QStringLiteral(".waiting");

// Looks for the mark directly before the suffix, which is where recoverJournal() inserts it.
bool isWaiting(const QString& path) {
    return path.endsWith(waitingMark + QString::fromLatin1(DriveJournalFolder::suffix));
}

// What the journal's image file holds now.
struct ImageNow {
    leftJournal::Found found;
    std::vector<std::uint8_t> bytes;
};

ImageNow imageNow(const DriveJournalOrigin& origin) {
    ImageNow now;
    // With no image path there is no file to read, so the image bytes stay empty. That matches the
    // journal's starting point only if its base size was 0.
    if (origin.imagePath.empty()) {
        now.found.imageFromMemory = true;
        now.found.imageReadable = true;
        now.found.imageIsBase = origin.baseSize == 0;
        return now;
    }
    VirtualDrive::ImageRead read = VirtualDrive::readImageFile(origin.imagePath);
    auto* image = std::get_if<VirtualDrive::LoadedImage>(&read);
    if (!image) {
        return now; // missing, unmounted, not a file or not readable: not changed
    }
    now.found.imageReadable = true;
    // Both size and digest must match the recorded base; a file of the same length with other
    // content counts as changed.
    now.found.imageIsBase = image->bytes.size() == origin.baseSize && image->digest == origin.baseDigest;
    now.bytes = std::move(image->bytes);
    return now;
}

// Makes one journal a recovery copy, keeps it in the batch or leaves it waiting, as the keeper
// decides; false when the batch could not take it (the journal then stays where it is).
bool recoverJournal(const Claimed& journal, Batch& batch, Findings& findings) {
    const std::optional<std::vector<std::uint8_t>> bytes = readJournal(journal);
    driveJournal::Contents contents;
    if (bytes) {
        contents = driveJournal::decode(*bytes);
    } else {
        // An unreadable journal is handled like one that decodes as damaged, with no origin and no
        // records.
        contents.state = driveJournal::Contents::State::damaged;
    }
    const bool waited = isWaiting(journal.path);
    ImageNow now;
    // Without an origin there is no image path to look up, so the image's state stays at its
    // defaults.
    if (contents.origin) {
        now = imageNow(*contents.origin);
    }
    leftJournal::Found& found = now.found;
    found.originReadable = contents.origin.has_value();
    found.hasRecords = !contents.records.empty();
    found.someDamaged = contents.state == driveJournal::Contents::State::damaged;
    const QString label = contents.origin ? labelOf(*contents.origin) : QStringLiteral("a drive");
    // What the records that were applied could not hold, for the notice.
    const auto noteWhatIsMissing = [&] {
        if (contents.lastRecordCut) {
            findings.notes.append(QStringLiteral("The last change to %1 was cut short and is missing; every "
                                                 "change before it was recovered.")
                                      .arg(label));
        }
        if (contents.stopped) {
            // The count may be unknown. No value reads "changes … are missing", 1 reads "1 change
            // … is missing" and 5 reads "5 changes … are missing".
            const std::optional<std::uint64_t> missing = contents.stopped->unprotectedWrites;
            findings.notes.append(
                QStringLiteral("The journal of %1 could not be written for a while, so %2 the guest made "
                               "after that %3 missing from its recovery copy.")
                    .arg(label,
                         !missing        ? QStringLiteral("changes")
                         : *missing == 1 ? QStringLiteral("1 change")
                                         : QStringLiteral("%1 changes").arg(qulonglong(*missing)),
                         missing && *missing == 1 ? QStringLiteral("is") : QStringLiteral("are")));
        }
    };
    const leftJournal::Decision decision = leftJournal::decide(found);
    // A journal that is simply removed, or that was already waiting since an earlier start, does
    // not show that the last session crashed.
    if (decision != leftJournal::Decision::remove && !waited) {
        findings.crashed = true;
    }
    // Taken once, before anything is placed, so a copy and the journal kept beside it carry the
    // same number even though the batch grows between them.
    const qsizetype index = batch.nextIndex();
    // Reads the origin without checking it, so it may be called only when the journal has one;
    // keepInBatch makes that choice itself.
    const auto fileName = [&](runtime::RecoverySnapshot::Kind kind) {
        runtime::RecoverySnapshot named = snapshotOf(*contents.origin, {});
        named.kind = kind;
        return runtime::recoveryFileName(index, named);
    };
    const auto keepInBatch = [&] {
        // A journal whose origin cannot be read has no drive to be named after; as the first entry
        // it becomes "0-damaged.journal".
        const QString name = contents.origin ? fileName(runtime::RecoverySnapshot::Kind::guestChanges)
                                             : QStringLiteral("%1-damaged").arg(index);
        return batch.move(name + QStringLiteral(".journal"), journal.path);
    };
    // Applies the records to the bytes in memory and writes the result into the batch; the user's
    // image file is not modified. It moves the bytes out of now, so it can run only once per
    // journal.
    const auto writeApplied = [&](runtime::RecoverySnapshot::Kind kind) {
        std::vector<std::uint8_t> image = std::move(now.bytes);
        driveJournal::apply(image, contents.records);
        return batch.write(fileName(kind), image);
    };

    switch (decision) {
    case leftJournal::Decision::remove:
        ::unlink(native(journal.path).c_str());
        return true;
    case leftJournal::Decision::waitForImage: {
        // A journal already marked keeps its name, or each start would insert the mark again. The
        // mark goes before the suffix, so the next start still finds the file among the journals.
        if (!waited) {
            QString marked = journal.path;
            marked.insert(marked.size() - qsizetype(std::strlen(DriveJournalFolder::suffix)), waitingMark);
            ::rename(native(journal.path).c_str(), native(marked).c_str());
        }
        findings.notes.append(QStringLiteral("The guest's changes to %1 wait for its image file “%2”, which "
                                             "cannot be read now; they are recovered at the first start at "
                                             "which it can be read.")
                                  .arg(label, QString::fromStdString(contents.origin->imagePath)));
        // Waiting counts as handled: nothing enters the batch, and run() goes on to the next
        // journal.
        return true;
    }
    case leftJournal::Decision::applyAndCopy:
        // The copy is written before the journal is removed. If writing fails, the journal is
        // still in place for the next start, and no note claims a recovery.
        if (!writeApplied(runtime::RecoverySnapshot::Kind::guestChanges)) {
            return false;
        }
        ::unlink(native(journal.path).c_str());
        noteWhatIsMissing();
        if (waited) {
            findings.notes.append(
                QStringLiteral("The guest's changes to %1, which waited for its image file, "
                               "were recovered.")
                    .arg(label));
        }
        return true;
    case leftJournal::Decision::keepBesideCopy:
        // The copy comes first and the journal moves only if that succeeded. If the move then
        // fails, the journal remains in its folder and is dealt with again at the next start.
        if (!writeApplied(runtime::RecoverySnapshot::Kind::guestChanges) || !keepInBatch()) {
            return false;
        }
        findings.notes.append(
            QStringLiteral("The journal of the guest's changes to %1 is damaged: %2 could not "
                           "be recovered; every other change was. The journal is kept in "
                           "the Recovery folder.")
                .arg(label, contents.damagedRecords == 1
                                ? QStringLiteral("1 change")
                                : QStringLiteral("%1 changes").arg(contents.damagedRecords)));
        noteWhatIsMissing();
        return true;
    case leftJournal::Decision::keepBesideChanged:
        // The separate kind marks this copy as made over a changed image, so it is not taken for
        // the disk as the guest saw it.
        if (!writeApplied(runtime::RecoverySnapshot::Kind::changesOverChangedImage) || !keepInBatch()) {
            return false;
        }
        noteWhatIsMissing();
        findings.notes.append(
            QStringLiteral("The image file of %1 changed after the last session loaded it, so the guest's "
                           "changes could not be recovered onto the disk they were made on. The Recovery "
                           "folder keeps their journal (“%2”) and a copy of the image file as it is now with "
                           "the guest's changes written over it (“%3”).")
                .arg(label,
                     fileName(runtime::RecoverySnapshot::Kind::guestChanges) + QStringLiteral(".journal"),
                     fileName(runtime::RecoverySnapshot::Kind::changesOverChangedImage)));
        return true;
    case leftJournal::Decision::keepAlone: {
        // No image is written here, so this works without an origin too; the label then reads "a
        // drive".
        if (!keepInBatch()) {
            return false;
        }
        findings.notes.append(QStringLiteral("The journal of the guest's changes to %1 is damaged, so they "
                                             "were not applied; the journal is kept in the Recovery folder.")
                                  .arg(label));
        return true;
    }
    }
    // Reached only by a decision the switch does not list; it leaves the journal alone and stops
    // the loop like a failed batch.
    return false;
}

} // namespace

Findings run(const Places& places) {
    Findings findings;
    // Runs before this start creates its own batch, so the sweep meets only folders that were
    // there before.
    if (!places.recovery.isEmpty()) {
        sweepBatches(places.recovery);
    }
    Batch batch(places.recovery);
    if (!places.journals.isEmpty() && !places.recovery.isEmpty()) {
        for (const Claimed& journal : claimJournals(places.journals)) {
            // Once the batch has failed, it would refuse every further file, so the remaining
            // journals are left for the next start.
            if (!recoverJournal(journal, batch, findings)) {
                break;
            }
        }
        // A journal whose removal is undone by a system crash is made a copy again at the next
        // start; nothing is lost, so a failed flush here is not reported.
        (void)common::flushFolder(native(places.journals));
    }
    if (places.editorLeftovers && !places.recovery.isEmpty()) {
        int kept = 0;
        // The answer decides the fate of the working copy: false, whether it could not be read or
        // the batch refused it, tells the caller it was not kept. Links and files above the
        // largest image size are not accepted.
        places.editorLeftovers([&](const QString& workingImage) {
            std::vector<std::uint8_t> bytes;
            try {
                bytes = common::readRegularFile(native(workingImage), VirtualDrive::maximumImageSize,
                                                common::LinkRule::refuse);
            } catch (const common::FileFailure&) {
                return false;
            }
            const bool written =
                batch.write(QStringLiteral("%1-Disk editor working copy.dsk").arg(batch.nextIndex()), bytes);
            kept += written ? 1 : 0;
            return written;
        });
        if (kept > 0) {
            findings.crashed = true;
            findings.notes.append(kept == 1 ? QStringLiteral("The disk editor's working copy it left is kept "
                                                             "in the Recovery folder.")
                                            : QStringLiteral("The %1 disk editor working copies it left are "
                                                             "kept in the Recovery folder.")
                                                  .arg(kept));
        }
    }
    // Must come before failure() is read, because the flush itself can fail and that failure
    // belongs in the notes.
    batch.finish();
    if (batch.failure()) {
        findings.notes.append(QStringLiteral("Its disk changes could not all be kept in the Recovery folder "
                                             "(%1); those left are tried again at the next start.")
                                  .arg(*batch.failure()));
    }
    // Filled even after a failure, so the copies that did succeed are still reported.
    findings.files = batch.files();
    return findings;
}

} // namespace startupRecovery
