/*
 * Carries a view's call to the host of the transport the document currently selects, and brings
 * driver and document signals back as one gathered announcement. A plain command checks that the
 * document is alive, looks the host up afresh, acts on it and flushes the observer. Disk files
 * take a longer path: the read runs on a worker, and its result is accepted on return only if
 * hostGeneration_ still has the value noted at the start. retarget() and the document's
 * destruction advance that number. activeHost(), watchDrivers() and retarget() use the document
 * unchecked, so their callers must know that it is alive.
 */
#include "Drivers/TessarineSession.h"

#include "common/CancellationToken.h"

#include <QTimer>

#include "Drivers/BackgroundImageLoader.h"
#include "Drivers/SessionEngine.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/FileError.h"
#include "Model/Engine/TessarineHost.h"
#include "Model/VirtualSerial/VirtualSerialChannels.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

namespace {

// Engine strings are read as UTF-8, which matches the toStdString() calls that send text the other
// way, so a path with accented letters survives the round trip.
QString fromEngine(const std::string& text) {
    return QString::fromStdString(text);
}

// Copies the drive's state into a plain row, so a view keeps no reference to the engine's drive
// and must read again to see later changes. The braces fill SessionDrive by position, so their
// order has to follow its fields.
SessionDrive rowOf(const VirtualDrive& drive) {
    return {static_cast<int>(drive.driveNumber()), fromEngine(drive.imagePath()), drive.isBeingEdited(),
            fromEngine(drive.imageProblem())};
}

} // namespace

// The signals connected here report later changes only, so the constructor ends by running
// watchDrivers() and retarget() itself to take up the drivers and host the document already has.
TessarineSession::TessarineSession(TessarineDocument& document, QObject* parent, platform::WorkPool* pool)
    : QObject(parent), document_(&document), images_(std::make_unique<BackgroundImageLoader>(pool)) {
    // A change of transport leaves both drivers in place, so only the observed host moves and the
    // driver connections stay as they are.
    connect(&document, &TessarineDocument::connectionTypeChanged, this, [this] {
        retarget();
        refresh();
    });
    connect(&document, &TessarineDocument::hdbDOSMappingChanged, this, &TessarineSession::refresh);
    connect(&document, &TessarineDocument::detailedOpcodeLoggingChanged, this, &TessarineSession::refresh);
    // A replaced driver brings its own host and its own signals, so the connections are renewed
    // before the observer is moved. Replacing the driver of the transport not in use leaves the
    // active host, and therefore the generation, unchanged.
    auto driversReplaced = [this] {
        watchDrivers();
        retarget();
        refresh();
    };
    connect(&document, &TessarineDocument::serialDriverChanged, this, driversReplaced);
    connect(&document, &TessarineDocument::tcpDriverChanged, this, driversReplaced);
    // A host that is connected or not changes what the connection card may offer.
    connect(&observer_, &HostObserver::connectionChanged, this, &TessarineSession::refresh);
    // A document destroyed before the session takes its hosts with it: the observer lets go of them,
    // and the changed generation turns away every read still on its way back from a worker. Commands
    // and reads from then on do nothing and show no host.
    connect(&document, &QObject::destroyed, this, [this] {
        observer_.setHost(nullptr);
        ++hostGeneration_;
        driverConnections_.clear();
    });
    watchDrivers();
    retarget();
}

// The observer lets go of its host while the session's members are all still alive. document_ is
// not used here, since it may already be null.
TessarineSession::~TessarineSession() {
    observer_.setHost(nullptr);
}

// Requires a living document. A connection type other than network selects the serial host. Look
// the host up for each use instead of keeping the reference, because a change of transport or
// driver makes another host the active one.
TessarineHost& TessarineSession::activeHost() const {
    return document_->connectionType() == TessarineDocument::ConnectionType::network
               ? document_->tcpDriver().host()
               : document_->serialDriver().host();
}

// A snapshot of both transports, whichever is in use; without a document it is a
// default-constructed state. The serial and network parts are filled by position, so a field added
// to or moved within SessionLinkState must be matched here.
SessionLinkState TessarineSession::linkState() const {
    if (!document_) {
        return {};
    }
    const TessarineSerialDriver& serial = document_->serialDriver();
    const TessarineTCPDriver& tcp = document_->tcpDriver();
    SessionLinkState state;
    state.transport = document_->connectionType() == TessarineDocument::ConnectionType::network
                          ? LinkTransport::network
                          : LinkTransport::serial;
    state.serial = {serial.portName(),
                    serial.baudRate(),
                    serial.isConnected(),
                    serial.isWaitingForPort(),
                    serial.connectionRequested(),
                    serial.lastOpenErrorText(),
                    serial.connectionIdentity()};
    state.network = {tcp.ipAddress(), tcp.ipPort(), tcp.connected(), tcp.connectionRequested(),
                     tcp.lastError()};
    state.hdbDOSMapping = document_->hdbDOSMapping();
    state.canChangeDiskMapping = document_->canChangeDiskMapping();
    state.detailedLogging = document_->detailedOpcodeLogging();
    return state;
}

// The first call of a turn starts a zero timer and later calls find pending_ set: three driver
// signals in a row give one changed(). The timer has the session as its context, so it does not
// fire after the session is destroyed.
void TessarineSession::refresh() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal goes out, so that a slot which calls refresh() in response
        // gets a new announcement instead of being swallowed.
        pending_ = false;
        // The document may have been destroyed between the request and this turn.
        if (document_) {
            emit changed();
        }
    });
}

// Drops the old connections first; otherwise a second call for an unchanged driver would connect
// its signals twice. Port name, baud rate and connectionRequested() are not watched, which is why
// the commands that alter them call refresh() themselves.
void TessarineSession::watchDrivers() {
    for (const auto& connection : driverConnections_) {
        disconnect(connection);
    }
    driverConnections_.clear();
    TessarineSerialDriver& serial = document_->serialDriver();
    TessarineTCPDriver& tcp = document_->tcpDriver();
    driverConnections_
        << connect(&serial, &TessarineSerialDriver::isConnectedChanged, this, &TessarineSession::refresh)
        << connect(&serial, &TessarineSerialDriver::isWaitingForPortChanged, this, &TessarineSession::refresh)
        << connect(&serial, &TessarineSerialDriver::lastOpenErrorChanged, this, &TessarineSession::refresh)
        << connect(&tcp, &TessarineTCPDriver::connectedChanged, this, &TessarineSession::refresh)
        << connect(&tcp, &TessarineTCPDriver::lastErrorChanged, this, &TessarineSession::refresh);
}

// The generation advances only when the host really differs, so a signal that leaves the same host
// active does not discard a disk read under way.
void TessarineSession::retarget() {
    if (observer_.host() != &activeHost()) {
        observer_.setHost(&activeHost());
        ++hostGeneration_;
    }
}

std::vector<SessionDrive> TessarineSession::drives() const {
    std::vector<SessionDrive> rows;
    if (!document_) {
        return rows;
    }
    for (const auto& drive : activeHost().virtualDrives()) {
        rows.push_back(rowOf(*drive));
    }
    return rows;
}

// Several drives may share a number; the first in the host's table answers, and nullopt means
// there is none.
std::optional<SessionDrive> TessarineSession::drive(int driveNumber) const {
    if (!document_) {
        return std::nullopt;
    }
    if (auto found = activeHost().firstDrive(driveNumber)) {
        return rowOf(*found);
    }
    return std::nullopt;
}

QString TessarineSession::reloadFailureLine(int driveNumber, const QString& reason) {
    return fromEngine(VirtualDrive::reloadFailureLine(driveNumber, reason.toStdString()));
}

bool TessarineSession::anyDriveBeingEdited() const {
    return document_ && document_->anyDriveBeingEdited();
}

bool TessarineSession::atDiskChangeBoundary() const {
    // Without a document no host holds guest bytes.
    return !document_ || document_->hostsAtDiskChangeBoundary();
}

// Without a document, done runs before this function returns and context is not consulted.
// Otherwise it runs later, from the read's callback, after the host has been changed and the
// observer flushed.
void TessarineSession::insertDisk(int driveNumber, const QString& path, QObject* context,
                                  DiskCommandDone done) {
    if (!document_) {
        if (done) {
            done({DiskCommandOutcome::Kind::hostChanged, {}, path});
        }
        return;
    }
    // Tracks the context's life without extending it. A null context counts as one that is gone,
    // so the result of the read would then be reported to nobody.
    QPointer<QObject> receiver(context);
    // Noted before the read starts. If it is 4 here and the user switches to the other transport
    // and back, it is 6 on return: the result is turned away although the same host is active
    // again.
    const std::uint64_t generation = hostGeneration_;
    std::string imagePath = path.toStdString();
    // The drive's reader takes regular files only and caps their size: folders, pipes, devices and
    // oversized files are refused with a reason. The result comes back while the session lives;
    // done, to the context while it lives.
    images_->load(imagePath, [this, driveNumber, imagePath, generation, path, receiver,
                              done = std::move(done)](VirtualDrive::ImageRead read) mutable {
        DiskCommandOutcome outcome{DiskCommandOutcome::Kind::done, {}, path};
        // Must come before any use of activeHost(): the document's destruction also advances the
        // generation, so an equal number means that document_ can still be used.
        if (generation != hostGeneration_) {
            outcome.kind = DiskCommandOutcome::Kind::hostChanged;
        } else if (auto* error = std::get_if<FileError>(&read)) {
            outcome = {DiskCommandOutcome::Kind::unreadable, fromEngine(error->description()), path};
        } else {
            // The host refuses by throwing. A FileError from here is reported as
            // refusedWhileEdited with its description as the reason; other exceptions are not
            // caught.
            try {
                activeHost().insertVirtualDrive(std::make_shared<VirtualDrive>(
                    driveNumber, std::move(imagePath), std::get<VirtualDrive::LoadedImage>(std::move(read))));
            } catch (const FileError& error) {
                outcome = {DiskCommandOutcome::Kind::refusedWhileEdited, fromEngine(error.description()),
                           path};
            }
            // Flushed before done runs, so a callback that reads the observer finds the
            // insertion's effect. The hostChanged branch touched no host and skips this.
            observer_.flush();
        }
        if (receiver && done) {
            done(outcome);
        }
    });
}

// Both ways of obtaining a result, the worker's read and the immediate error for a drive without a
// path, end in the same finish function, so the generation check, the outcome mapping and the
// flush are shared.
void TessarineSession::reloadDisk(int driveNumber, QObject* context, DiskCommandDone done) {
    if (!document_) {
        if (done) {
            done({DiskCommandOutcome::Kind::hostChanged, {}, {}});
        }
        return;
    }
    QPointer<QObject> receiver(context);
    // Shared ownership keeps the drive object valid during the read even if it is ejected
    // meanwhile; the host then answers driveGone.
    std::shared_ptr<VirtualDrive> drive = activeHost().firstDrive(driveNumber);
    if (!drive) {
        if (done) {
            done({DiskCommandOutcome::Kind::noDrive, {}, {}});
        }
        return;
    }
    const std::uint64_t generation = hostGeneration_;
    const std::string path = drive->imagePath();
    // The file is read into a temporary on the worker; the drive itself is touched on the main
    // thread only, where a lease taken meanwhile refuses the reload under the drive's lock, and a
    // drive that left the table meanwhile is not reloaded.
    auto finish = [this, generation, drive, receiver, done = std::move(done)](VirtualDrive::ImageRead read) {
        DiskCommandOutcome outcome{DiskCommandOutcome::Kind::done, {}, fromEngine(drive->imagePath())};
        if (generation != hostGeneration_) {
            outcome.kind = DiskCommandOutcome::Kind::hostChanged;
        } else {
            using Outcome = VirtualDrive::ReloadResult::Outcome;
            // A failed read is handed to the host as well, unlike in insertDisk(), so the host
            // decides the outcome and can log the failure.
            const VirtualDrive::ReloadResult result =
                activeHost().reloadVirtualDrive(*drive, std::move(read));
            switch (result.outcome) {
            case Outcome::reloaded:
                break;
            case Outcome::refusedWhileEdited:
                outcome.kind = DiskCommandOutcome::Kind::refusedWhileEdited;
                // The reason is worded from the engine's file-locking error, so a refused reload
                // carries a description just as a refused insertion does.
                outcome.reason = fromEngine(FileError(FileError::Code::fileLocking).description());
                break;
            case Outcome::noImageFile:
                outcome.kind = DiskCommandOutcome::Kind::noImageFile;
                break;
            case Outcome::unreadable:
                outcome.kind = DiskCommandOutcome::Kind::unreadable;
                outcome.reason = result.error ? fromEngine(result.error->description()) : QString();
                break;
            case Outcome::driveGone:
                outcome.kind = DiskCommandOutcome::Kind::noDrive;
                break;
            }
            observer_.flush();
        }
        if (receiver && done) {
            done(outcome);
        }
    };
    // No worker is involved here: finish, and with it done, runs before reloadDisk() returns.
    // Callers must be ready for a callback inside their own call.
    if (path.empty()) {
        finish(FileError(FileError::Code::fileNoSuchFile));
        return;
    }
    images_->load(path, std::move(finish));
}

void TessarineSession::ejectDisk(int driveNumber) {
    if (!document_) {
        return;
    }
    activeHost().ejectVirtualDisk(driveNumber);
    observer_.flush();
}

void TessarineSession::appendLogLine(const QString& line) {
    if (!document_) {
        return;
    }
    activeHost().appendLogLine(line.toStdString());
    observer_.flush();
}

void TessarineSession::clearLog() {
    if (!document_) {
        return;
    }
    activeHost().setLog(std::string());
    observer_.flush();
}

void TessarineSession::clearWindow(quint8 channel) {
    if (!document_) {
        return;
    }
    activeHost().virtualSerial().clearVirtualWindow(channel);
    observer_.flush();
}

// The text leaves as UTF-8, so one typed character can become several bytes: "é" is passed on as
// the two bytes C3 A9.
void TessarineSession::sendWindowInput(quint8 channel, const QString& text) {
    if (!document_) {
        return;
    }
    activeHost().virtualSerial().sendVirtualWindowInput(text.toStdString(), channel);
    observer_.flush();
}

void TessarineSession::resetPrinter() {
    if (!document_) {
        return;
    }
    activeHost().resetPrinterState();
    observer_.flush();
}

void TessarineSession::stopMIDI() {
    if (!document_) {
        return;
    }
    activeHost().stopMIDIPlayback();
    observer_.flush();
}

void TessarineSession::resetGuest() {
    if (!document_) {
        return;
    }
    activeHost().virtualSerial().requestCoCoReset();
    observer_.flush();
}

// refresh() is called explicitly because connectionRequested(), which linkState() reports, has no
// change signal in the serial driver. If the driver also signals, the announcements merge into
// one.
void TessarineSession::connectSerial() {
    if (!document_) {
        return;
    }
    document_->serialDriver().connect();
    observer_.flush();
    refresh();
}

void TessarineSession::connectNetwork(const QString& address, quint32 port) {
    if (!document_) {
        return;
    }
    document_->tcpDriver().connect(address, port);
    observer_.flush();
    refresh();
}

void TessarineSession::disconnectSerial() {
    if (!document_) {
        return;
    }
    document_->serialDriver().stop();
    observer_.flush();
    refresh();
}

void TessarineSession::disconnectNetwork() {
    if (!document_) {
        return;
    }
    document_->tcpDriver().stop();
    observer_.flush();
    refresh();
}

// MARK: link settings

void TessarineSession::configureSerial(const QString& portName, qint32 baudRate) {
    if (!document_) {
        return;
    }
    TessarineSerialDriver& serial = document_->serialDriver();
    // configure() sets all three values at once, so the current logging flag is passed back to
    // keep it.
    serial.configure(portName, baudRate, serial.logging());
    observer_.flush();
    refresh();
}

void TessarineSession::configureNetwork(const QString& address, quint32 port) {
    if (!document_) {
        return;
    }
    TessarineTCPDriver& tcp = document_->tcpDriver();
    tcp.configure(address, port, tcp.logging());
    observer_.flush();
    refresh();
}

void TessarineSession::setHDBDOSMapping(bool on) {
    if (!document_) {
        return;
    }
    document_->setHDBDOSMapping(on);
    // Runs even if the document did not take the change, so a view that already moved its switch
    // reads the real value again.
    refresh();
}

void TessarineSession::setDetailedLogging(bool on) {
    if (!document_) {
        return;
    }
    document_->setDetailedOpcodeLogging(on);
    refresh();
}

// MARK: engine access

TessarineHost& SessionEngine::serialHost(TessarineSession& session) {
    return session.document_->serialDriver().host();
}

TessarineHost& SessionEngine::tcpHost(TessarineSession& session) {
    return session.document_->tcpDriver().host();
}

bool SessionEngine::hasHosts(const TessarineSession& session) {
    return !session.document_.isNull();
}

// ---- Received disks ----

void TessarineSession::setReceivedDiskInserter(std::shared_ptr<ReceivedDiskInserter> inserter) {
    receivedDisks_ = std::move(inserter);
}

// The pointer is only compared, not followed. If inserter A was replaced by B, a late drop of A
// leaves B in place.
void TessarineSession::dropReceivedDiskInserter(const ReceivedDiskInserter* inserter) {
    if (receivedDisks_.get() == inserter) {
        receivedDisks_.reset();
    }
}

QCoro::Task<> TessarineSession::insertReceivedDisk(QUrl file, std::int64_t drive,
                                                   ReceivedDiskInserter::Check stillCurrent) {
    // Held for the whole insertion: a session that drops its inserter meanwhile does not end it.
    const std::shared_ptr<ReceivedDiskInserter> inserter = receivedDisks_;
    if (!inserter) {
        // Thrown inside a coroutine, so the exception reaches whoever awaits the task and not the
        // statement that calls the function.
        throw common::OperationCancelled();
    }
    // The session may be destroyed while the coroutine is suspended. After the co_await, members
    // are therefore reached through self, and only once it has been tested.
    QPointer<TessarineSession> self(this);
    QCoro::Task<> inserting = inserter->insertDisk(std::move(file), drive, std::move(stillCurrent));
    co_await inserting;
    if (self) {
        self->observer_.flush();
    }
}

// Follows the same pattern as insertReceivedDisk(): the local shared pointer keeps the inserter
// alive across the suspension, and the flush is skipped if the session has gone. The two checks
// are handed on to the inserter and are not evaluated here.
QCoro::Task<> TessarineSession::insertReceivedDiskSet(std::vector<QUrl> files,
                                                      ReceivedDiskInserter::Check stillCurrent,
                                                      ReceivedDiskInserter::Check beforeMounting) {
    const std::shared_ptr<ReceivedDiskInserter> inserter = receivedDisks_;
    if (!inserter) {
        throw common::OperationCancelled();
    }
    QPointer<TessarineSession> self(this);
    QCoro::Task<> inserting =
        inserter->insertDiskSet(std::move(files), std::move(stillCurrent), std::move(beforeMounting));
    co_await inserting;
    if (self) {
        self->observer_.flush();
    }
}
