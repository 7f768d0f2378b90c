// Received-disk insertion: files first, leases over the drives being replaced, then one mount of all
// disks; any failure rolls everything back.
#include "Companion/Integration/TessarineCompanion.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionFailure.h"
#include "Companion/Integration/PendingAnswer.h"
#include "Companion/Integration/ReceivedDiskFolder.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"
#include "platform/OffThread.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <filesystem>

struct TessarineCompanion::Insertion {
    SessionKey session;
    TessarineHost* host = nullptr;
    std::vector<std::int64_t> targets;
    // The drives at target numbers, in host order, and the media each held at the start.
    std::vector<std::shared_ptr<VirtualDrive>> occupied;
    std::map<std::int64_t, common::Uuid> snapshot;
    std::vector<std::pair<std::shared_ptr<VirtualDrive>, common::Uuid>> leases;
    // Each leased drive's own image, read by the writing job while the lease is held.
    std::map<std::int64_t, ReceivedDiskFolder::Image> previous;
};

namespace {

bool isTarget(const std::vector<std::int64_t>& targets, std::int64_t number) {
    return std::find(targets.begin(), targets.end(), number) != targets.end();
}

// What the writing job needs; held by one pointer so the job is cheap to move between threads.
struct WriteWork {
    std::string folder;
    std::vector<ReceivedDisk> disks;
    // The replaced images, seen through the leases (not copied on the thread that serves the guest),
    // and their drives, held so that the images stay for as long as the job reads them.
    std::map<std::int64_t, ReceivedDiskFolder::Image> previous;
    std::vector<std::shared_ptr<VirtualDrive>> leased;
};

// The drives of the written disks, made from the bytes already in memory: the main thread only puts
// them in place.
using WrittenDrives = std::vector<std::shared_ptr<VirtualDrive>>;

// The writing job, built here (not inside a coroutine) and run on the editor's worker threads.
QFuture<common::Outcome<WrittenDrives>> startWriting(std::shared_ptr<const WriteWork> work) {
    return platform::offThread(platform::WorkPool::editor(), [work] {
        const ReceivedDiskFolder::Placements placements =
            ReceivedDiskFolder::write(work->folder, work->disks, work->previous);
        WrittenDrives drives;
        for (std::size_t index = 0; index < placements.size(); ++index) {
            const QByteArray& data = work->disks[index].data;
            drives.push_back(std::make_shared<VirtualDrive>(
                placements[index].first, placements[index].second,
                VirtualDrive::LoadedImage::of(VirtualDrive::Bytes(data.begin(), data.end()))));
        }
        return drives;
    });
}

std::string lastComponent(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// "TS<n> · <file name>" for each drive, in ascending drive number.
QStringList replacedDiskLines(std::vector<std::shared_ptr<VirtualDrive>> drives) {
    std::stable_sort(drives.begin(), drives.end(),
                     [](const auto& a, const auto& b) { return a->driveNumber() < b->driveNumber(); });
    QStringList lines;
    for (const std::shared_ptr<VirtualDrive>& drive : drives) {
        lines.append(QStringLiteral("TS%1 · %2")
                         .arg(drive->driveNumber())
                         .arg(QString::fromStdString(lastComponent(drive->imagePath()))));
    }
    return lines;
}

CompanionUserInterface::Alert replaceAlert(const QStringList& lines, std::size_t diskCount) {
    CompanionUserInterface::Alert alert;
    alert.title = QStringLiteral("Replace mounted Tessarine disks?");
    alert.message = QStringLiteral("The disk set uses TS0–TS%1. These mounted disks will be retained as "
                                   "recovery copies:\n\n%2")
                        .arg(qint64(diskCount) - 1)
                        .arg(lines.join(QLatin1Char('\n')));
    alert.buttons = QStringList{QStringLiteral("Replace and Insert"), QStringLiteral("Cancel")};
    return alert;
}

} // namespace

void TessarineCompanion::checkDrives(const Insertion& insertion) const {
    CompanionSession* current = session(insertion.session);
    if (!current || &current->currentHost() != insertion.host) {
        throw CompanionTransport::Cancelled();
    }
    if (!insertion.host->isAtDiskChangeBoundary()) {
        throw CompanionLibraryFailure(transactionMessage);
    }
    std::size_t count = 0;
    for (const std::shared_ptr<VirtualDrive>& drive : insertion.host->virtualDrives.get()) {
        if (!isTarget(insertion.targets, drive->driveNumber())) {
            continue;
        }
        ++count;
        auto expected = insertion.snapshot.find(drive->driveNumber());
        if (expected == insertion.snapshot.end() || expected->second != drive->mediaIdentity()) {
            throw CompanionLibraryFailure(drivesChangedMessage);
        }
    }
    if (count != insertion.snapshot.size()) {
        throw CompanionLibraryFailure(drivesChangedMessage);
    }
}

void TessarineCompanion::endLeases(const Insertion& insertion) noexcept {
    for (const auto& [drive, token] : insertion.leases) {
        try {
            drive->finishEditorLease(token, std::nullopt);
        } catch (const std::exception&) {
            // Already ended (or taken over): the drive keeps its image either way.
        }
    }
}

QCoro::Task<> TessarineCompanion::confirmReplacement(const Insertion& insertion, std::size_t diskCount) {
    QObject* window = libraryWindow_.data();
    if (!window || !services_.userInterface || !services_.userInterface->isVisible(window)) {
        throw CompanionTransport::Cancelled();
    }
    CompanionUserInterface::Alert alert = replaceAlert(replacedDiskLines(insertion.occupied), diskCount);
    PendingAnswer<int> answer(this);
    services_.userInterface->showSheet(common::Uuid::random(), window, alert, answer.resolver());
    int response = co_await answer;
    if (response != 0) {
        throw CompanionTransport::Cancelled();
    }
}

QCoro::Task<> TessarineCompanion::receiveCopy(QByteArray data, std::string name, std::int64_t drive,
                                              SessionKey key, std::optional<common::Uuid> connection,
                                              common::CancellationSource cancellation) {
    std::vector<ReceivedDisk> disks(1);
    disks[0].drive = drive;
    disks[0].name = std::move(name);
    disks[0].data = std::move(data);
    Validation none;
    auto inserting = receiveCopies(std::move(disks), key, connection, std::move(none), cancellation);
    co_await inserting;
}

QCoro::Task<> TessarineCompanion::receiveCopies(std::vector<ReceivedDisk> disks, SessionKey key,
                                                std::optional<common::Uuid> connection, Validation validate,
                                                common::CancellationSource cancellation) {
    CompanionSession* target = session(key);
    if (!target) {
        throw CompanionTransport::Cancelled();
    }
    Insertion insertion;
    insertion.session = key;
    insertion.host = &target->currentHost();
    for (const ReceivedDisk& disk : disks) {
        insertion.targets.push_back(disk.drive);
    }
    for (const std::shared_ptr<VirtualDrive>& drive : insertion.host->virtualDrives.get()) {
        if (isTarget(insertion.targets, drive->driveNumber())) {
            insertion.occupied.push_back(drive);
            insertion.snapshot.emplace(drive->driveNumber(), drive->mediaIdentity());
        }
    }
    checkDrives(insertion);

    if (disks.size() >= 2 && !insertion.occupied.empty()) {
        auto confirming = confirmReplacement(insertion, disks.size());
        co_await confirming;
    }
    cancellation.throwIfCancelled();
    checkDrives(insertion);

    for (const std::shared_ptr<VirtualDrive>& drive : insertion.occupied) {
        try {
            VirtualDrive::EditorLease lease = drive->beginEditorLease();
            insertion.leases.emplace_back(drive, lease.token);
            insertion.previous[drive->driveNumber()] = lease.image;
        } catch (const std::exception&) {
            endLeases(insertion);
            throw;
        }
    }

    QPointer<TessarineCompanion> alive(this);
    const std::string folder = services_.receivedDisksRoot + "/" + common::Uuid::random().toString();
    bool leasesEnded = false;
    std::exception_ptr failure;
    try {
        // Moved, not copied: the received disks go with the writing job and are freed on its worker,
        // not on the thread that serves the guest; the replaced images are read there, under the
        // leases, which end only once the job is over.
        auto work = std::make_shared<WriteWork>();
        work->folder = folder;
        work->disks = std::move(disks);
        work->previous = insertion.previous;
        for (const auto& [drive, token] : insertion.leases) {
            work->leased.push_back(drive);
        }
        QCoro::Task<WrittenDrives> writing = platform::valueOf(startWriting(std::move(work)));
        WrittenDrives written = co_await writing;
        if (alive && validate) {
            auto validating = validate();
            co_await validating;
        }
        if (!alive) {
            throw CompanionTransport::Cancelled();
        }
        cancellation.throwIfCancelled();
        if (connection) {
            CompanionSession* current = session(key);
            bool stillConnected =
                current && current->serialIsConnected() && current->serialConnectionIdentity() == *connection;
            bool listed = false;
            for (const auto& [identity, connected] : connectedSessions()) {
                listed = listed || identity == *connection;
            }
            if (!stillConnected || !listed) {
                throw CompanionTransport::Cancelled();
            }
        }
        checkDrives(insertion);

        // From here to the mount nothing waits: the drives are never free for the guest in between.
        for (const auto& [drive, token] : insertion.leases) {
            drive->finishEditorLease(token, std::nullopt);
        }
        leasesEnded = true;
        insertion.host->insertVirtualDrives(std::move(written));
        emit changed();
    } catch (...) { // whatever failed, the leases and the received files are given back, then it goes on
        failure = std::current_exception();
    }
    if (failure) {
        if (!leasesEnded) {
            endLeases(insertion);
        }
        ReceivedDiskFolder::remove(folder);
        std::rethrow_exception(failure);
    }
}
