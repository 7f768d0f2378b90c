/*
 * Carries bytes between a serial port and the host, and keeps trying for as long as a connection
 * is wanted. Received blocks go from portReceived to the host, whose answers come back through
 * dataAvailable. When the device is missing, lost or refuses to open, the driver waits, and either
 * the watcher's report or a delayed retry leads back to openPort. wantsConnection_ governs all of
 * this: whatever arrives late, from a port, the watcher or the scheduler, is ignored once it is
 * cleared.
 */
#include "Drivers/TessarineSerialDriver.h"

#include <QMetaEnum>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>

#include "Model/Engine/ByteDump.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Console.h"

TessarineSerialDriver::TessarineSerialDriver(TessarineHostEnvironment environment, SerialPortWatcher& watcher,
                                             QObject* parent)
    : QObject(parent), watcher_(watcher), console_(environment.console), scheduler_(environment.scheduler),
      host_(std::make_unique<TessarineHost>(environment, this)) {
    // Qualified because the class's own connect() hides QObject's. The watcher is heard from
    // construction on; the handlers themselves ignore reports that do not concern the current
    // port.
    QObject::connect(&watcher_, &SerialPortWatcher::portsConnected, this,
                     [this](const QList<SerialPortDescription>& ports) { serialPortsWereConnected(ports); });
    QObject::connect(
        &watcher_, &SerialPortWatcher::portsDisconnected, this,
        [this](const QList<SerialPortDescription>& ports) { serialPortsWereDisconnected(ports); });
}

TessarineSerialDriver::~TessarineSerialDriver() {
    // No message and no host reset: the host goes away with the driver.
    QObject::disconnect(&watcher_, nullptr, this, nullptr);
    watch(std::nullopt);
    if (serialPort_) {
        // Disconnected before closing, so that no signal of the port reaches a driver being
        // destroyed.
        QObject::disconnect(serialPort_, nullptr, this, nullptr);
        serialPort_->close();
        // Deleted here rather than left to the parent: as a child object it would otherwise go
        // only in QObject's destructor, after the driver's members are gone.
        delete serialPort_;
        serialPort_ = nullptr;
    }
}

// A bare name is taken as a device under /dev: "ttyUSB0" becomes "/dev/ttyUSB0", while "/tmp/port"
// stays as it is. An empty name has no path.
std::optional<QString> TessarineSerialDriver::serialPortPath(const QString& portName) {
    if (portName.isEmpty()) {
        return std::nullopt;
    }
    if (portName.startsWith(QStringLiteral("/"))) {
        return portName;
    }
    return QStringLiteral("/dev/") + portName;
}

// Stops first, so new settings never meet an open port; the caller has to connect() again. The
// signals follow once all three values are stored, so a handler reads a consistent set.
void TessarineSerialDriver::configure(const QString& portName, qint32 baudRate, bool logging) {
    stop();
    const bool portNameChanges = portName_ != portName;
    const bool baudRateChanges = baudRate_ != baudRate;
    portName_ = portName;
    baudRate_ = baudRate;
    logging_ = logging;
    if (portNameChanges) {
        emit portNameChanged(portName_);
    }
    if (baudRateChanges) {
        emit baudRateChanged(baudRate_);
    }
}

void TessarineSerialDriver::connect() {
    connectIfPossible();
}

void TessarineSerialDriver::connectIfPossible() {
    // Connecting again while connected therefore closes the port and starts afresh. With an empty
    // port name the driver simply stays stopped.
    stop();
    std::optional<QString> path = serialPortPath(portName_);
    if (!path) {
        return;
    }
    // Registered before the connection is wanted, so that the watcher's first sight of the path
    // is not taken for a returning adapter.
    watch(path);
    wantsConnection_ = true;
    openPort(*path);
}

void TessarineSerialDriver::stop() {
    // Cleared before the rest, so that handlers of the signals below see that nothing is wanted. A
    // retry already posted is not cancelled; it finds this flag cleared in reopenIfWanted.
    wantsConnection_ = false;
    setWaitingForPort(false);
    setLastOpenError(std::nullopt);
    releasePort();
    watch(std::nullopt);
}

void TessarineSerialDriver::watch(const std::optional<QString>& devicePath) {
    if (watchedPath_ == devicePath) {
        return;
    }
    // The early return for an equal path keeps the calls paired: each path watched here is
    // unwatched once, when another path or none takes its place.
    std::optional<QString> previous = std::exchange(watchedPath_, devicePath);
    if (devicePath) {
        watcher_.watchPath(*devicePath);
    }
    if (previous) {
        watcher_.unwatchPath(*previous);
    }
}

void TessarineSerialDriver::openPort(const QString& devicePath) {
    if (!SerialPortWatcher::isPortPresent(devicePath)) {
        // Noted only on entering the wait, so repeated attempts do not repeat the line.
        if (!isWaitingForPort_) {
            note(QStringLiteral("Serial port ") + devicePath +
                 QStringLiteral(" not present, waiting for it to appear"));
        }
        setWaitingForPort(true);
        return;
    }

    if (serialPort_) {
        QObject::disconnect(serialPort_, nullptr, this, nullptr);
        serialPort_->close();
        serialPort_->deleteLater();
    }
    auto* port = new QSerialPort(this);
    serialPort_ = port;
    serialPortPath_ = devicePath;
    port->setPortName(devicePath);
    port->setBaudRate(baudRate_);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // The lambdas carry the port they belong to, so that the handlers can tell a signal of an
    // earlier port from one of the current port.
    QObject::connect(port, &QSerialPort::readyRead, this, [this, port] { portReceived(port); });
    QObject::connect(port, &QSerialPort::errorOccurred, this,
                     [this, port](QSerialPort::SerialPortError error) { portError(port, error); });

    if (!port->open(QIODevice::ReadWrite)) {
        // The port has reported the failure through its error signal; make sure it was handled.
        if (serialPort_ == port) {
            // A port still in place means the error signal did not lead to its release. NoError is
            // replaced because portError ignores it, and then neither the release nor the retry
            // would happen.
            portError(port, port->error() == QSerialPort::NoError ? QSerialPort::OpenError : port->error());
        }
        return;
    }
    raiseModemLines(*port);
    portOpened(port);
}

void TessarineSerialDriver::raiseModemLines(QSerialPort& port) {
    // DTR and RTS can only be raised on an open port; both at once, so that a device without
    // them (a pseudo-terminal) gives one line of explanation rather than one per line and query.
    int lines = TIOCM_DTR | TIOCM_RTS;
    // TIOCMBIS raises the named lines and leaves the others as they are. A failure is only noted;
    // the connection goes ahead without them.
    if (::ioctl(port.handle(), TIOCMBIS, &lines) == -1) {
        note(QStringLiteral("Serial port ") + serialPortPath_ + QStringLiteral(": DTR and RTS not raised: ") +
             QString::fromLocal8Bit(std::strerror(errno)));
    }
}

bool TessarineSerialDriver::isHungUp(const QSerialPort& port) {
    // The timeout of 0 makes poll answer at once. Hang-up and error flags are reported without
    // being asked for: POLLIN with POLLHUP counts as hung up, POLLOUT alone does not.
    pollfd status{port.handle(), POLLIN | POLLOUT, 0};
    return ::poll(&status, 1, 0) < 0 || (status.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TessarineSerialDriver::releasePort() {
    setConnected(false);
    if (serialPort_) {
        // The member is emptied before the port is closed, so code reached from here on finds no
        // port to use.
        QSerialPort* port = std::exchange(serialPort_, nullptr);
        QObject::disconnect(port, nullptr, this, nullptr);
        port->close();
        // The port may be the sender of the signal being handled right now.
        port->deleteLater();
    }
    // Callers that name the path in a message must copy it before releasing the port.
    serialPortPath_.clear();
    droppingOutput_ = false;
    // Runs even when no port was open, because stop() always comes through here.
    host_->resetWireFramingAfterDisconnect();
}

void TessarineSerialDriver::reopenIfWanted() {
    // By the time a retry arrives the driver may have been stopped, or the watcher may have
    // brought the port back already; both leave nothing to do.
    if (!wantsConnection_ || serialPort_) {
        return;
    }
    if (std::optional<QString> path = serialPortPath(portName_)) {
        openPort(*path);
    }
}

void TessarineSerialDriver::note(const QString& message) {
    console_.writeLine(message.toStdString());
}

void TessarineSerialDriver::portOpened(QSerialPort* port) {
    if (port != serialPort_ || !wantsConnection_) {
        return;
    }
    // Renewed before isConnectedChanged goes out, so that a handler reads the identity of this
    // opening.
    connectionIdentity_ = QUuid::createUuid();
    setConnected(true);
    setWaitingForPort(false);
    setLastOpenError(std::nullopt);
    note(QStringLiteral("Serial port ") + serialPortPath_ + QStringLiteral(" opened"));
}

void TessarineSerialDriver::portReceived(QSerialPort* port) {
    if (port != serialPort_ || !wantsConnection_) {
        return;
    }
    QByteArray block = port->readAll();
    if (block.isEmpty()) {
        return;
    }
    ByteView bytes(reinterpret_cast<const std::uint8_t*>(block.constData()),
                   static_cast<std::size_t>(block.size()));
    if (logging_) {
        // In the dumps "->" marks bytes on their way to the host and "<-" those coming from it.
        dump(bytes, "->", console_);
    }
    host_->send(bytes);
}

void TessarineSerialDriver::portRemoved(QSerialPort* port) {
    if (port != serialPort_ || !wantsConnection_) {
        return;
    }
    QString path = serialPortPath_;
    releasePort();
    // Posts no retry of its own, unlike a failed opening: the watcher's report of the path leads
    // to the next attempt.
    setWaitingForPort(true);
    note(QStringLiteral("Serial port ") + path + QStringLiteral(" removed, waiting for it to return"));
}

void TessarineSerialDriver::portError(QSerialPort* port, QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || port != serialPort_ || !wantsConnection_) {
        return;
    }
    // An open port has failed in use, a closed one has failed to open. In use, only a confirmed
    // hang-up ends the connection; other errors are noted and the port stays open.
    if (port->isOpen()) {
        if (error == QSerialPort::ResourceError && isHungUp(*port)) {
            // The device went away under the open port (adapter unplugged, pseudo-terminal's
            // other side closed).
            portRemoved(port);
            return;
        }
        note(fullDescription(serialPortPath_, *port, error));
        return;
    }

    // Path and error text are taken now, since releasePort clears the one and closes the port that
    // holds the other.
    QString path = serialPortPath_;
    QString description = port->errorString();
    setConnected(false);
    releasePort();
    setWaitingForPort(true);
    // Retries that fail with the same text stay silent, so a port that keeps refusing gives one
    // line. A different text, or the same one after a successful opening or a stop, is noted
    // again.
    if (lastOpenError_ != description) {
        setLastOpenError(description);
        note(QStringLiteral("Serial port ") + path + QStringLiteral(" failed to open: ") + description +
             QStringLiteral(", retrying"));
    }
    QPointer<TessarineSerialDriver> weakSelf(this);
    // Each failed opening posts one retry, and its failure posts the next. The chain ends when the
    // port opens, the connection is no longer wanted, or the device is absent and the watcher
    // takes over. The weak pointer covers a driver destroyed during the delay.
    scheduler_.postAfter(retryDelay, [weakSelf] {
        if (weakSelf) {
            weakSelf->reopenIfWanted();
        }
    });
}

void TessarineSerialDriver::serialPortsWereConnected(const QList<SerialPortDescription>& ports) {
    // A port already in place is left alone, so a repeated report does not reopen a working
    // connection.
    if (!wantsConnection_ || serialPort_) {
        return;
    }
    std::optional<QString> path = serialPortPath(portName_);
    if (!path) {
        return;
    }
    bool listed = std::any_of(ports.cbegin(), ports.cend(),
                              [&](const SerialPortDescription& port) { return port.devicePath == *path; });
    if (!listed) {
        return;
    }
    note(QStringLiteral("Serial port ") + *path + QStringLiteral(" returned, reconnecting"));
    openPort(*path);
}

void TessarineSerialDriver::serialPortsWereDisconnected(const QList<SerialPortDescription>& ports) {
    if (!serialPort_) {
        return;
    }
    // Compared with the path actually opened. An unplugged adapter may show up both here and as a
    // port error; whichever comes first releases the port, and the other then finds none.
    bool listed = std::any_of(ports.cbegin(), ports.cend(), [&](const SerialPortDescription& port) {
        return port.devicePath == serialPortPath_;
    });
    if (listed) {
        portRemoved(serialPort_);
    }
}

void TessarineSerialDriver::dataAvailable(TessarineHost&, ByteView data) {
    if (logging_) {
        dump(data, "<-", console_);
    }
    // Output without an open port is discarded, not kept for the next connection.
    if (!serialPort_ || data.empty()) {
        return;
    }
    // A block is taken whole or not at all. With a limit of 100 and 60 bytes waiting, 40 more fit,
    // while 50 would make 110 and are dropped entirely.
    if (serialPort_->bytesToWrite() + static_cast<qint64>(data.size()) > maximumPendingOutput) {
        // Said once per backlog, so that a guest that keeps asking cannot flood the output either.
        if (!droppingOutput_) {
            droppingOutput_ = true;
            note(QStringLiteral("Serial port ") + serialPortPath_ +
                 QStringLiteral(" is not taking output, ") + QString::number(data.size()) +
                 QStringLiteral(" bytes dropped"));
        }
        return;
    }
    // The first block accepted ends the backlog, so a later one is noted again.
    droppingOutput_ = false;
    // Read before the write, which itself adds to the count.
    bool wasIdle = serialPort_->bytesToWrite() == 0;
    // An error signalled during the write can lead to releasePort, which is why serialPort_ is
    // tested again before the flush.
    serialPort_->write(reinterpret_cast<const char*>(data.data()), static_cast<qint64>(data.size()));
    // Hand the bytes to the system now rather than at the next turn of the event loop: the guest
    // is waiting for them. Output already waiting for the device is left to the port, which
    // writes on as the device takes it.
    if (wasIdle && serialPort_) {
        serialPort_->flush();
    }
}

void TessarineSerialDriver::transactionCompleted(std::uint8_t) {}

void TessarineSerialDriver::setConnected(bool value) {
    // Signals only real changes, so callers may set the state freely: portError and then
    // releasePort both clear it, and listeners hear of it once.
    if (isConnected_ == value) {
        return;
    }
    isConnected_ = value;
    emit isConnectedChanged(value);
}

void TessarineSerialDriver::setWaitingForPort(bool value) {
    if (isWaitingForPort_ == value) {
        return;
    }
    isWaitingForPort_ = value;
    emit isWaitingForPortChanged(value);
}

void TessarineSerialDriver::setLastOpenError(std::optional<QString> value) {
    if (lastOpenError_ == value) {
        return;
    }
    lastOpenError_ = std::move(value);
    emit lastOpenErrorChanged(lastOpenErrorText());
}

QString TessarineSerialDriver::fullDescription(const QString& devicePath, const QSerialPort& port,
                                               QSerialPort::SerialPortError error) {
    // valueToKey gives null for a value the enumeration does not name, hence the fallback. A known
    // one ends the text with its key, as in "(ResourceError)".
    const char* name = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error);
    return QStringLiteral("Serial port ") + devicePath + QStringLiteral(": ") + port.errorString() +
           QStringLiteral(" (") + QString::fromLatin1(name ? name : "UnknownError") + QStringLiteral(")");
}
