// The disk-transfer service: this program's own server on the companion link, its four methods, the
// permission sheet of each serial connection and the completion of every transfer.
#include "Companion/Integration/TessarineCompanion.h"
#include "platform/UserMessage.h"

#include "Companion/CompanionCatalogFailure.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionServer.h"
#include "Companion/Integration/PendingAnswer.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"

#include <QCoreApplication>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

// 65536 times 256 bytes. The limit is inclusive: sendDisk accepts 16777216 and refuses the next
// multiple of 256, 16777472.
constexpr std::int64_t maximumTransferBytes = 16777216;

// The hand-over of one request from the server's worker thread to the main thread and back.
struct MainThreadCall {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    QByteArray reply;
    std::exception_ptr failure;

    // Sets done under the lock that the waiter holds while testing it, so the wake-up cannot slip
    // in between that test and the wait.
    void finish(QByteArray bytes, std::exception_ptr error) {
        std::lock_guard guard(lock);
        reply = std::move(bytes);
        failure = std::move(error);
        done = true;
        finished.notify_all();
    }
};

// Runs the request on the main thread while the worker waits, watching the connection's cancellation
// (the client left, the deadline passed or the server is stopping).
QByteArray handleOnMainThread(const QPointer<TessarineCompanion>& companion, const std::string& method,
                              const QByteArray& payload, const common::CancellationSource& cancellation) {
    // Shared by both threads, because the worker may leave on a cancellation before the queued
    // call has run; the call then still has a record to write into.
    auto call = std::make_shared<MainThreadCall>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [companion, method, payload, call] {
            // Tested on the thread the object lives on, so the object cannot be destroyed between
            // this test and the call to handle.
            if (!companion) {
                call->finish({}, std::make_exception_ptr(CompanionTransport::Cancelled()));
                return;
            }
            try {
                call->finish(companion->handle(method, payload), nullptr);
            } catch (...) { // handed to the waiting handler thread, which answers the peer with it
                call->finish({}, std::current_exception());
            }
        },
        Qt::QueuedConnection);
    std::unique_lock guard(call->lock);
    // A cancellation does not signal this condition variable, so the wait is cut into slices of
    // 100 ms to notice one. Leaving here does not withdraw the queued call, which may still run.
    while (!call->done) {
        cancellation.throwIfCancelled();
        call->finished.wait_for(guard, std::chrono::milliseconds(100));
    }
    if (call->failure) {
        std::rethrow_exception(call->failure);
    }
    return call->reply;
}

// The file name without its folder: "/disks/GAMES.DSK" gives "GAMES.DSK", and a missing drive
// gives no value. destinations reports this name, and sendDisk and revalidate compare against it,
// so all three must derive it the same way.
std::optional<std::string> diskName(const std::shared_ptr<VirtualDrive>& drive) {
    if (!drive) {
        return std::nullopt;
    }
    return std::filesystem::path(drive->imagePath()).filename().string();
}

std::optional<common::Uuid> mediaOf(const std::shared_ptr<VirtualDrive>& drive) {
    if (!drive) {
        return std::nullopt;
    }
    return drive->mediaIdentity();
}

CompanionUserInterface::Alert permissionAlert(const CompanionDiskTransfer::Request& request,
                                              const QString& portName) {
    CompanionUserInterface::Alert alert;
    alert.title = QStringLiteral("Allow disk copies from Yarrow Rozo?");
    alert.message =
        QStringLiteral("Yarrow Rozo wants to send %1 to TS%2 on %3. Allow further transfers to this serial "
                       "connection until it disconnects or its window closes. Replaced disks are retained as "
                       "recovery copies.")
            .arg(QString::fromStdString(request.name))
            .arg(request.drive)
            .arg(portName);
    // The order counts: askPermission takes answer 0, the first button, as consent and everything
    // else as a refusal.
    alert.buttons = QStringList{QStringLiteral("Allow for This Connection"), QStringLiteral("Decline")};
    return alert;
}

CompanionDiskTransfer::Receipt
makeReceipt(const common::Uuid& id, CompanionDiskTransfer::Receipt::Status status, std::string message) {
    CompanionDiskTransfer::Receipt receipt;
    receipt.id = id;
    receipt.status = status;
    receipt.message = std::move(message);
    return receipt;
}

} // namespace

void TessarineCompanion::startReceiving() {
    try {
        if (!services_.receiverConfiguration) {
            throw CompanionTransport::Failure(CompanionTransport::FailureKind::unavailable);
        }
        CompanionTransport::Configuration configuration = services_.receiverConfiguration();
        configuration.peerDesktopEntry = peerDesktopEntry();
        QPointer<TessarineCompanion> self(this);
        auto handler = [self](const std::string& method, const QByteArray& payload,
                              const common::CancellationSource& cancellation) {
            return handleOnMainThread(self, method, payload, cancellation);
        };
        // Built before the running server is stopped, so a throw here leaves the old server in
        // place.
        auto server =
            std::make_unique<CompanionTransport::Server>(std::move(configuration), std::move(handler));
        if (receiver_) {
            receiver_->stop();
        }
        receiver_ = std::move(server);
    } catch (const std::exception& failure) {
        setNotice(QString::fromUtf8(receivingUnavailablePrefix) + userMessage(failure));
    }
}

// Clearing the grants means that a connection must be asked about again after a restart. Running
// completions are cancelled but not removed from transferTasks_; while this object lives, each
// takes out its own entries through finishTransfer.
void TessarineCompanion::stopReceiving() {
    if (receiver_) {
        receiver_->stop();
        receiver_.reset();
    }
    grants_.clear();
    for (const auto& [id, cancellation] : transferTasks_) {
        cancellation.cancel();
    }
    // A copy, because ending a sheet may let askPermission resume and erase its id from the set
    // being walked.
    const std::set<common::Uuid> open = permissionAlerts_;
    for (const common::Uuid& id : open) {
        dismissPermission(id);
    }
}

// Ends the open transfers whose connection is no longer listed. unregisterSession calls this after
// removing the session's entry, so the transfers of a closing session are caught as well.
void TessarineCompanion::connectionChanged() {
    prunePermissions();
    std::set<common::Uuid> connected;
    for (const auto& [identity, session] : connectedSessions()) {
        connected.insert(identity);
    }
    const std::map<common::Uuid, common::Uuid> transfers = transferConnections_;
    for (const auto& [id, connection] : transfers) {
        if (connected.contains(connection)) {
            continue;
        }
        if (auto task = transferTasks_.find(id); task != transferTasks_.end()) {
            task->second.cancel();
        }
        // Once out of pending_, the transfer fails its next check in askPermission or revalidate,
        // and it no longer keeps sendDisk from accepting another.
        pending_.erase(id);
        dismissPermission(id);
    }
}

std::optional<CompanionDiskTransfer::Receipt>
TessarineCompanion::receipt(const common::Uuid& transfer) const {
    auto found = receipts_.find(transfer);
    if (found == receipts_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Grants of lost connections are dropped before the request is looked at, so destinations does not
// report a stale permission and a new transfer does not start on one.
QByteArray TessarineCompanion::handle(const std::string& method, const QByteArray& payload) {
    prunePermissions();
    if (method == "destinations") {
        return destinations();
    }
    if (method == "sendDisk") {
        return sendDisk(payload);
    }
    if (method == "transferStatus") {
        return transferState(payload, false);
    }
    if (method == "cancelTransfer") {
        return transferState(payload, true);
    }
    throw CompanionLibraryFailure(unsupportedMessage);
}

// Each connected session is listed with four slots, 0 to 3, occupied or not. The name and media
// identity given for a slot are what the client must send back as its expected values, or sendDisk
// refuses the copy.
QByteArray TessarineCompanion::destinations() const {
    std::vector<CompanionDiskTransfer::Destination> list;
    for (const auto& [identity, session] : connectedSessions()) {
        CompanionDiskTransfer::Destination destination;
        destination.id = identity;
        destination.name = session->serialPortName().toStdString();
        destination.permissionGranted = grants_.contains(identity);
        for (std::int64_t number = 0; number < 4; ++number) {
            std::shared_ptr<VirtualDrive> drive = session->serialHost().firstDrive(number);
            CompanionDiskTransfer::Slot slot;
            slot.number = number;
            slot.name = diskName(drive);
            slot.editing = drive && drive->isBeingEdited();
            slot.mediaID = mediaOf(drive);
            destination.driveSlots.push_back(slot);
        }
        list.push_back(std::move(destination));
    }
    return CompanionDiskTransfer::encodeDestinations(list);
}

// Replies at once with a waiting receipt and leaves permission and insertion to completeTransfer.
// All checks come before the first change of state, so a refused request leaves no receipt or
// pending mark behind.
QByteArray TessarineCompanion::sendDisk(const QByteArray& payload) {
    CompanionDiskTransfer::Request request = CompanionDiskTransfer::Request::decode(payload);
    const qsizetype size = request.bytes.size();
    CompanionSession* target = nullptr;
    // The size must be a positive multiple of 256 within the limit: 256 and 161280 pass, 0 and 257
    // do not. The test of pending_ admits one transfer at a time. A request that fails here gets
    // the same error as an unknown destination.
    if (size > 0 && size <= maximumTransferBytes && size % 256 == 0 && request.drive >= 0 &&
        request.drive <= 3 && pending_.empty()) {
        for (const auto& [identity, session] : connectedSessions()) {
            if (identity == request.destination) {
                target = session;
                break;
            }
        }
    }
    if (!target) {
        throw CompanionLibraryFailure(unavailableTargetMessage);
    }
    // Name and media identity must match what the client expects, so a disk swapped since its last
    // look is not replaced unseen. Two absent values compare equal, so a copy into an empty drive
    // passes when the client expects it to be empty.
    std::shared_ptr<VirtualDrive> drive = target->serialHost().firstDrive(request.drive);
    if ((drive && drive->isBeingEdited()) || mediaOf(drive) != request.expectedMediaID ||
        diskName(drive) != request.expectedDiskName) {
        throw CompanionLibraryFailure(targetChangedMessage);
    }

    const common::Uuid id = common::Uuid::random();
    pending_.insert(id);
    receipts_[id] =
        makeReceipt(id, CompanionDiskTransfer::Receipt::Status::waitingForPermission, waitingMessage);
    transferConnections_[id] = request.destination;
    common::CancellationSource cancellation;
    transferTasks_[id] = cancellation;
    // The completion starts on a later turn of the main thread, after this reply has gone out.
    QPointer<TessarineCompanion> self(this);
    // The key is carried along instead of the session pointer, since the session may be
    // unregistered before the timer fires; session(key) then yields null.
    const SessionKey key = target->key();
    // The captures are copies because this frame is gone when the timer fires. Dropping the Task
    // at the end of the lambda does not stop a QCoro coroutine, and completeTransfer takes its
    // parameters by value, so its frame owns what it needs.
    QTimer::singleShot(0, this, [self, id, request, key, drive, cancellation] {
        if (self) {
            auto completing = self->completeTransfer(id, request, key, drive, cancellation);
        }
    });
    return receipts_[id].encode();
}

QByteArray TessarineCompanion::transferState(const QByteArray& payload, bool cancel) {
    const common::Uuid id = CompanionDiskTransfer::decodeTransferID(payload);
    auto found = receipts_.find(id);
    if (found == receipts_.end()) {
        throw CompanionLibraryFailure(unknownTransferMessage);
    }
    // The erase doubles as the test that there is something to cancel. For a finished transfer it
    // removes nothing, so cancelling a received copy still answers with the received receipt.
    if (cancel && pending_.erase(id) > 0) {
        if (auto task = transferTasks_.find(id); task != transferTasks_.end()) {
            task->second.cancel();
        }
        dismissPermission(id);
        // Lets this reply say denied without waiting for the completion to unwind; when the
        // completion ends later, finishTransfer stores its own receipt over this one.
        receipts_[id] = makeReceipt(id, CompanionDiskTransfer::Receipt::Status::denied, canceledMessage);
    }
    return receipts_[id].encode();
}

// A normal return means consent; a refusal, a missing window or a cancellation is thrown. The
// request is a reference into the frame of completeTransfer, which stays alive because that
// coroutine awaits this one.
QCoro::Task<> TessarineCompanion::askPermission(common::Uuid id,
                                                const CompanionDiskTransfer::Request& request, SessionKey key,
                                                common::CancellationSource cancellation) {
    CompanionUserInterface* ui = services_.userInterface;
    QObject* sessionWindow = window(key);
    CompanionSession* current = session(key);
    if (!ui || !sessionWindow || !current) {
        throw CompanionLibraryFailure(openWindowMessage);
    }
    // The companion has the focus while it waits: the session's own window comes to the front, so the
    // sheet opens where the user sees it.
    ui->activateApplication(sessionWindow);
    CompanionUserInterface::Alert alert = permissionAlert(request, current->serialPortName());
    permissionAlerts_.insert(id);
    PendingAnswer<int> answer(this);
    ui->showSheet(id, sessionWindow, alert, answer.resolver());
    const int response = co_await answer;
    permissionAlerts_.erase(id);
    if (response != 0) {
        throw CompanionLibraryFailure(declinedMessage);
    }
    // The transfer may have been cancelled or its connection lost while the sheet was open, so
    // both are looked up afresh. Consent that comes too late records no grant.
    bool connected = false;
    for (const auto& [identity, session] : connectedSessions()) {
        connected = connected || identity == request.destination;
    }
    if (!pending_.contains(id) || !connected) {
        throw CompanionTransport::Cancelled();
    }
    // Recorded before the checks that follow, so it stands even when this transfer then fails.
    grants_.insert(request.destination);
    cancellation.throwIfCancelled();
}

// Repeats the comparison of sendDisk just before the insertion, with or without a sheet, because
// the drive may have changed since. A lost session, another connection identity or a transfer no
// longer pending counts as a cancellation.
void TessarineCompanion::revalidate(const common::Uuid& id, const CompanionDiskTransfer::Request& request,
                                    const SessionKey& key,
                                    const std::shared_ptr<VirtualDrive>& expectedDisk) const {
    CompanionSession* current = session(key);
    if (!current || !pending_.contains(id) || current->serialConnectionIdentity() != request.destination ||
        !current->serialIsConnected()) {
        throw CompanionTransport::Cancelled();
    }
    std::shared_ptr<VirtualDrive> drive = current->serialHost().firstDrive(request.drive);
    // The drive object itself must be the same, so the same file mounted again as a new object
    // counts as a change. The shared pointer held during the wait keeps the old address from being
    // reused by another drive.
    const bool sameDisk = expectedDisk ? drive == expectedDisk : drive == nullptr;
    if (!sameDisk || mediaOf(drive) != request.expectedMediaID ||
        diskName(drive) != request.expectedDiskName) {
        throw CompanionLibraryFailure(driveChangedWhilePendingMessage);
    }
}

// Failures become the text of a denied receipt instead of being rethrown, because nothing awaits
// this coroutine. Success and failure both end in finishTransfer, without which the transfer would
// stay pending and block sendDisk.
QCoro::Task<> TessarineCompanion::completeTransfer(common::Uuid id, CompanionDiskTransfer::Request request,
                                                   SessionKey key, std::shared_ptr<VirtualDrive> expectedDisk,
                                                   common::CancellationSource cancellation) {
    // The object may go away (the program ending) while this waits; then nothing more is done.
    QPointer<TessarineCompanion> alive(this);
    std::string failureText;
    bool received = false;
    try {
        // With a grant no sheet is shown, so a cancellation made since sendDisk is tested here;
        // askPermission does its own test at its end.
        if (grants_.contains(request.destination)) {
            cancellation.throwIfCancelled();
        } else {
            auto asking = askPermission(id, request, key, cancellation);
            co_await asking;
        }
        revalidate(id, request, key, expectedDisk);
        auto inserting =
            receiveCopy(request.bytes, request.name, request.drive, key, request.destination, cancellation);
        co_await inserting;
        received = true;
    } catch (const std::exception& failure) {
        failureText = userMessage(failure).toStdString();
    } catch (...) { // the transfer's task entry: a failure without text is answered as unavailable
        failureText = CompanionTransport::Failure::text(CompanionTransport::FailureKind::unavailable);
    }
    if (!alive) {
        co_return;
    }
    // Resumed in the same turn as the insertion's commit: nothing can run in between and report an
    // inserted disk otherwise.
    if (received) {
        const std::string message =
            "Copy inserted in TS" + std::to_string(request.drive) +
            ". The previous disk, if any, was retained. Return the CoCo to BASIC or reset "
            "before using changed media.";
        // The transfer is closed before the status text is announced, so a slot called directly by
        // statusMessageChanged already finds it finished.
        finishTransfer(id, makeReceipt(id, CompanionDiskTransfer::Receipt::Status::received, message));
        setStatusMessage(QString::fromStdString(message));
    } else {
        finishTransfer(id, makeReceipt(id, CompanionDiskTransfer::Receipt::Status::denied, failureText));
    }
}

void TessarineCompanion::finishTransfer(const common::Uuid& id, CompanionDiskTransfer::Receipt receipt) {
    receipts_[id] = std::move(receipt);
    pending_.erase(id);
    transferTasks_.erase(id);
    transferConnections_.erase(id);
    // Up to 32 receipts stay. At 33 with nothing pending, all but the one just stored go, and a
    // later transferStatus for a dropped id fails with unknownTransferMessage.
    if (receipts_.size() > keptReceipts) {
        std::erase_if(receipts_, [&](const auto& entry) {
            return entry.first != id && !pending_.contains(entry.first);
        });
    }
}

// A grant belongs to a connection identity, so it also goes when its session is unregistered or
// leaves the serial transport.
void TessarineCompanion::prunePermissions() {
    std::set<common::Uuid> connected;
    for (const auto& [identity, session] : connectedSessions()) {
        connected.insert(identity);
    }
    std::erase_if(grants_, [&](const common::Uuid& grant) { return !connected.contains(grant); });
}

// The id stays in permissionAlerts_ here; askPermission erases it once the answer arrives.
void TessarineCompanion::dismissPermission(const common::Uuid& id) {
    if (permissionAlerts_.contains(id) && services_.userInterface) {
        services_.userInterface->endSheet(id);
    }
}
