/*
 * Reads disk image files named by URLs and inserts copies of them into the drives of one session.
 * Both mount coroutines follow the same path: check the arguments, read all the files on a worker
 * pool, run the caller's check, make sure the session is still registered, pass the copies to the
 * companion and set a status message. Because the reading is complete before anything is inserted,
 * an unreadable file leaves the drives as they were. Failures arrive as exceptions at the caller's
 * co_await.
 */
#include "Companion/Integration/LibraryDiskInsertion.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <cerrno>

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionFailure.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"
#include "editor/DiskEditorFailure.h"
#include "platform/OffThread.h"

namespace {
const QString notAFile = QStringLiteral("Import regular files, not folders.");

// Reads the files in order, file i becoming the disk for drive `firstDrive` + i (a single disk keeps
// its chosen drive); the first file that cannot be read ends the job.
QCoro::Task<std::vector<ReceivedDisk>> readDisks(std::vector<QUrl> files, std::int64_t firstDrive) {
    return platform::valueOf(
        platform::offThread(platform::WorkPool::files(), [files = std::move(files), firstDrive] {
            std::vector<ReceivedDisk> disks;
            for (std::size_t index = 0; index < files.size(); ++index) {
                ReceivedDisk disk;
                // Three files from drive 0 go to drives 0, 1 and 2; one file with firstDrive 2
                // goes to drive 2.
                disk.drive = firstDrive + std::int64_t(index);
                disk.name = files[index].fileName().toStdString();
                // An exception here discards the disks already read, so no partial set is
                // returned.
                disk.data = LibraryDiskInsertion::readExportedDisk(files[index]);
                disks.push_back(std::move(disk));
            }
            return disks;
        }));
}
} // namespace

LibraryDiskInsertion::LibraryDiskInsertion(TessarineCompanion& companion, SessionKey session)
    : companion_(&companion), session_(std::move(session)) {}

// Turns an unsuitable address and each kind of read failure into an editor failure with a text for
// the user.
QByteArray LibraryDiskInsertion::readExportedDisk(const QUrl& file) {
    // The address comes from another program: nothing but a plain local path is read.
    const bool local = file.isValid() && file.scheme() == QLatin1String("file") &&
                       (file.host().isEmpty() || file.host() == QLatin1String("localhost")) &&
                       !file.hasQuery() && !file.hasFragment() && file.path().startsWith(u'/');
    if (!local) {
        throw DiskEditorFailure(notAFile);
    }
    try {
        // The path is converted to the file system's encoding. The size limit goes to the reader,
        // and a link is refused instead of followed.
        const std::vector<std::uint8_t> bytes =
            common::readRegularFile(QFile::encodeName(file.path()).toStdString(), std::uint64_t(largestDisk),
                                    common::LinkRule::refuse);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    } catch (const common::FileFailure& failure) {
        switch (failure.kind()) {
        case common::FileFailure::Kind::tooLarge:
            // The limit is shown in whole MiB: the division by 1048576 drops any remainder.
            throw DiskEditorFailure(
                QStringLiteral("This file exceeds the %1 MiB limit.").arg(largestDisk / 1048576));
        case common::FileFailure::Kind::notRegular:
        case common::FileFailure::Kind::linkRefused:
            throw DiskEditorFailure(notAFile);
        case common::FileFailure::Kind::system:
            // A folder or a link can also show up as a system error: EISDIR for the one, ELOOP for
            // the other. They get the same text as the kinds above.
            if (failure.errorNumber() == EISDIR || failure.errorNumber() == ELOOP) {
                throw DiskEditorFailure(notAFile);
            }
            throw DiskEditorFileFailure::fromErrno(failure.errorNumber(), file.path());
        }
        // Reached only by a kind that the switch does not list; the original failure then goes on
        // unchanged.
        throw;
    }
}

QCoro::Task<> LibraryDiskInsertion::mountLibraryDisk(QUrl file, std::int64_t drive, Check stillCurrent,
                                                     common::CancellationSource cancel) {
    // Drives are numbered 0 to 3, shown as TS0 to TS3; a wrong number is refused before any file
    // is read.
    if (drive < 0 || drive > 3) {
        throw CompanionLibraryFailure("Choose TS0\u2013TS3.");
    }
    // Copied into the coroutine, because this object may be destroyed while it is suspended. After
    // the first co_await no member is used.
    const SessionKey session = session_;
    QPointer<TessarineCompanion> companion = companion_;

    std::vector<QUrl> files{file};
    QCoro::Task<std::vector<ReceivedDisk>> reading = readDisks(std::move(files), drive);
    std::vector<ReceivedDisk> read = co_await reading;
    // The check is optional. If it throws, the job ends here with nothing inserted.
    if (stillCurrent) {
        QCoro::Task<> checking = stillCurrent();
        co_await checking;
    }
    // Much can change during the waits above: the job may be cancelled, the companion destroyed
    // (the QPointer is then null) or the session unregistered. Each of these ends the job as
    // cancelled.
    if (cancel.isCancelled() || !companion || !companion->isRegistered(session)) {
        throw CompanionTransport::Cancelled();
    }
    QCoro::Task<> inserting = companion->receiveCopies(std::move(read), session, std::nullopt, {}, cancel);
    co_await inserting;
    // Tested again, since the companion may have gone away during the insertion.
    if (companion) {
        companion->setStatusMessage(
            QStringLiteral("Inserted a separate library copy in TS%1. Reset or return the "
                           "CoCo to BASIC before using changed media.")
                .arg(drive));
    }
}

QCoro::Task<> LibraryDiskInsertion::mountLibraryDiskSet(std::vector<QUrl> files, Check stillCurrent,
                                                        Check beforeMounting,
                                                        common::CancellationSource cancel) {
    // Two to four files fit the drives; a single disk goes through mountLibraryDisk(), which lets
    // the caller choose the drive.
    if (files.size() < 2 || files.size() > 4) {
        throw CompanionLibraryFailure("A disk set must fit in TS0\u2013TS3.");
    }
    // Taken now, because the list is moved away below and its size would no longer be reliable for
    // the message.
    const std::size_t count = files.size();
    const SessionKey session = session_;
    QPointer<TessarineCompanion> companion = companion_;

    // A set starts at drive 0, so the order of the files decides their drives.
    QCoro::Task<std::vector<ReceivedDisk>> reading = readDisks(std::move(files), 0);
    std::vector<ReceivedDisk> read = co_await reading;
    if (stillCurrent) {
        QCoro::Task<> checking = stillCurrent();
        co_await checking;
    }
    if (cancel.isCancelled() || !companion || !companion->isRegistered(session)) {
        throw CompanionTransport::Cancelled();
    }
    // Unlike stillCurrent, which is awaited above, beforeMounting is handed on to receiveCopies().
    QCoro::Task<> inserting =
        companion->receiveCopies(std::move(read), session, std::nullopt, std::move(beforeMounting), cancel);
    co_await inserting;
    if (companion) {
        // The last drive is the count less one: three files give "TS0–TS2".
        companion->setStatusMessage(
            QStringLiteral("Inserted the disk set in TS0\u2013TS%1. Return the CoCo to BASIC "
                           "and follow the game's loading instructions.")
                .arg(count - 1));
    }
}
