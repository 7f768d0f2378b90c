#include "Drivers/TessarineTCPDriver.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>
#include <sys/socket.h>

#include "Model/Engine/ByteDump.h"
#include "Model/Engine/TessarineHost.h"
#include "common/Console.h"

namespace {

// The socket's description of its last error, or the fallback when it has none.
QString describe(const QAbstractSocket& socket, const char* fallback) {
    if (socket.error() == QAbstractSocket::UnknownSocketError || socket.errorString().isEmpty()) {
        return QString::fromLatin1(fallback);
    }
    return socket.errorString();
}

} // namespace

TessarineTCPDriver::TessarineTCPDriver(TessarineHostEnvironment environment, QObject* parent)
    : QObject(parent), console_(environment.console),
      host_(std::make_unique<TessarineHost>(environment, this)) {}

TessarineTCPDriver::~TessarineTCPDriver() {
    // No message, no host reset: the host goes away with the driver.
    quit_ = true;
    if (readNotifier_) {
        readNotifier_->setEnabled(false);
    }
    if (socket_) {
        QObject::disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
    }
}

void TessarineTCPDriver::configure(const QString& ipAddress, quint32 ipPort, bool logging) {
    stop();
    setEndpoint(ipAddress, ipPort);
    logging_ = logging;
}

void TessarineTCPDriver::connect(const QString& ipAddress, quint32 ipPort) {
    setEndpoint(ipAddress, ipPort);
    reconnect();
}

void TessarineTCPDriver::setEndpoint(const QString& ipAddress, quint32 ipPort) {
    const bool addressChanges = ipAddress_ != ipAddress;
    const bool portChanges = ipPort_ != ipPort;
    ipAddress_ = ipAddress;
    ipPort_ = ipPort;
    if (addressChanges) {
        emit ipAddressChanged(ipAddress_);
    }
    if (portChanges) {
        emit ipPortChanged(ipPort_);
    }
}

void TessarineTCPDriver::reconnect() {
    stop();
    connect();
}

void TessarineTCPDriver::connect() {
    wantsConnection_ = true;
    quit_ = false;
    setLastError(QString());
    // A connection still open from an earlier connect() is closed rather than left behind, and
    // what its guest had half sent or was still owed ends with it.
    if (socket_) {
        discardSocket();
        host_->resetWireFramingAfterDisconnect();
    }

    auto* socket = new QTcpSocket(this);
    socket_ = socket;
    socketOpened_ = false;
    QObject::connect(socket, &QTcpSocket::connected, this, [this, socket] { socketConnected(socket); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { socketError(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] { socketDisconnected(socket); });

    streamGeneration_ = QUuid::createUuid();
    if (ipPort_ == 0 || ipPort_ > 65535) {
        // Nothing can be opened: report it like any other failed opening and stay stopped.
        const QString reason = QStringLiteral("Port %1 is out of range").arg(ipPort_);
        note(QStringLiteral("Stream error: ") + reason);
        stop();
        setLastError(reason);
        return;
    }
    // Unbuffered: blocks go from the system straight to the host, and replies straight back.
    socket->connectToHost(ipAddress_, static_cast<quint16>(ipPort_),
                          QIODevice::ReadWrite | QIODevice::Unbuffered);
    setConnected(true);
}

void TessarineTCPDriver::stop() {
    wantsConnection_ = false;
    streamGeneration_ = QUuid::createUuid();
    quit_ = true;
    setConnected(false);
    discardSocket();
    // Whatever the guest had half sent belongs to the connection that just ended.
    host_->resetWireFramingAfterDisconnect();
}

void TessarineTCPDriver::discardSocket() {
    if (!socket_) {
        return;
    }
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socketOpened_ = false;
    if (readNotifier_) {
        // It may be the sender of the notification being handled right now.
        QSocketNotifier* notifier = std::exchange(readNotifier_, nullptr);
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    QObject::disconnect(socket, nullptr, this, nullptr);
    socket->close();
    // The socket may be the sender of the signal being handled right now.
    socket->deleteLater();
}

void TessarineTCPDriver::setConnected(bool value) {
    if (connected_ == value) {
        return;
    }
    connected_ = value;
    emit connectedChanged(value);
}

void TessarineTCPDriver::note(const QString& message) {
    console_.writeLine(message.toStdString());
}

void TessarineTCPDriver::setLastError(const QString& error) {
    if (lastError_ != error) {
        lastError_ = error;
        emit lastErrorChanged(lastError_);
    }
}

void TessarineTCPDriver::socketConnected(QTcpSocket* socket) {
    if (socket != socket_) {
        return;
    }
    socketOpened_ = true;
    // Replies are small and each one is awaited by the guest: send them at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The driver reads the descriptor itself rather than through the socket's readyRead: the
    // socket switches its own notification off and on around every read, which costs more than
    // the exchange of a short block. The socket still writes, and words failures and the end.
    readNotifier_ = new QSocketNotifier(socket->socketDescriptor(), QSocketNotifier::Read, this);
    QObject::connect(readNotifier_, &QSocketNotifier::activated, this,
                     [this, socket] { readAvailable(socket); });
    // Bytes may have come before the connection was reported.
    readAvailable(socket);
}

void TessarineTCPDriver::readAvailable(QTcpSocket* socket) {
    const QUuid generation = streamGeneration_;
    const auto descriptor = static_cast<int>(socket->socketDescriptor());
    char buffer[readBlockSize];
    // Reads the descriptor until it has nothing more. The host may stop or replace the connection
    // while it handles a block, so every block is checked against the connection it was read from.
    while (socket == socket_ && generation == streamGeneration_ && !quit_) {
        ssize_t count = ::recv(descriptor, buffer, readBlockSize, 0);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (count <= 0) {
            // The end of the stream or a failure stays with the descriptor: the socket reads it
            // again, so that it is reported in the socket's words.
            const qint64 again = socket->read(buffer, readBlockSize);
            if (again == 0) {
                return;
            }
            if (again < 0) {
                readFailed(socket);
                return;
            }
            count = static_cast<ssize_t>(again);
        }
        ByteView block(reinterpret_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
        if (logging_) {
            dump(block, "->", console_);
        }
        host_->send(block);
        if (count < readBlockSize) {
            // A short block emptied what the system held: reading on would cost one more system
            // call to learn that nothing is left. The notifier reports bytes that arrive later.
            return;
        }
    }
}

void TessarineTCPDriver::readFailed(QTcpSocket* socket) {
    const QString reason = describe(*socket, "The connection was closed");
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        note(QStringLiteral("Stream ended"));
    } else {
        note(QStringLiteral("Input stream error: ") + describe(*socket, "unknown"));
    }
    // Either way nothing more can be read: the connection is over.
    stop();
    setLastError(reason);
}

void TessarineTCPDriver::socketError(QTcpSocket* socket) {
    if (socket != socket_) {
        return;
    }
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        return; // the end of the stream is reported when the socket disconnects
    }
    const QString reason = describe(*socket, "Unknown error");
    note(QStringLiteral("Stream error: ") + reason);
    if (!socketOpened_ || socket->state() == QAbstractSocket::UnconnectedState) {
        // The connection could not be opened (refused, unreachable, unknown host) or is gone.
        stop();
        setLastError(reason);
    }
}

void TessarineTCPDriver::socketDisconnected(QTcpSocket* socket) {
    if (socket != socket_) {
        return;
    }
    const QString reason = describe(*socket, "The connection was closed");
    note(QStringLiteral("Stream ended"));
    stop();
    setLastError(reason);
}

void TessarineTCPDriver::dataAvailable(TessarineHost&, ByteView data) {
    if (logging_) {
        dump(data, "<-", console_);
    }
    send(data);
}

void TessarineTCPDriver::transactionCompleted(std::uint8_t) {}

void TessarineTCPDriver::send(ByteView bytes) {
    if (!socket_) {
        return;
    }
    if (socketOpened_ && socket_->bytesToWrite() == 0) {
        // Nothing waits in the socket: the reply goes straight to the system. What the system does
        // not take now, and any failure, is left to the socket, which keeps the rest and words
        // the failure.
        const auto descriptor = static_cast<int>(socket_->socketDescriptor());
        ssize_t count = 0;
        do {
            count = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        } while (count < 0 && errno == EINTR);
        if (count > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(count));
        }
        if (bytes.empty()) {
            return;
        }
    }
    if (!writeWhole(*socket_, bytes)) {
        note(QStringLiteral("Output stream error: ") + describe(*socket_, "unknown"));
        return;
    }
    // Hand the bytes to the system now rather than at the next turn of the event loop.
    socket_->flush();
}

bool TessarineTCPDriver::writeWhole(QIODevice& device, ByteView bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        qint64 count = device.write(reinterpret_cast<const char*>(bytes.data() + written),
                                    static_cast<qint64>(bytes.size() - written));
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}
