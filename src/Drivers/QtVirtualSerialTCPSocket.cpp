/*
 * Carries bytes between one TCP connection and the handlers given to start. Peer bytes pass
 * through readAvailable in chunks; guest bytes from send go to Qt, or into unsent_ while the raw
 * descriptor is connecting. An end is only recorded by ended and told later by reportEnd, after
 * the bytes that preceded it. Nothing is reported before start, and cancel is final.
 */
#include "Drivers/QtVirtualSerialTCPSocket.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <sys/socket.h>
#include <unistd.h>

QtVirtualSerialTCPSocket::QtVirtualSerialTCPSocket(QTcpSocket* socket)
    : context_(std::make_unique<QObject>()) {
    adopt(socket);
}

QtVirtualSerialTCPSocket::QtVirtualSerialTCPSocket(int connectingDescriptor)
    : context_(std::make_unique<QObject>()), connectingDescriptor_(connectingDescriptor) {
    // The descriptor becomes writable when the connect has finished, whether it succeeded or
    // failed.
    connectNotifier_ = new QSocketNotifier(connectingDescriptor, QSocketNotifier::Write, context_.get());
    QObject::connect(connectNotifier_, &QSocketNotifier::activated, context_.get(),
                     [this] { connectionSettled(); });
}

QtVirtualSerialTCPSocket::~QtVirtualSerialTCPSocket() {
    cancel();
}

void QtVirtualSerialTCPSocket::adopt(QTcpSocket* socket) {
    socket_ = socket;
    // An accepted socket is a child of its QTcpServer and would otherwise be deleted along with
    // the server.
    socket_->setParent(nullptr);
    socket_->setReadBufferSize(readBufferLimit);
    QObject::connect(socket_, &QTcpSocket::readyRead, context_.get(), [this] { readAvailable(); });
    QObject::connect(socket_, &QAbstractSocket::stateChanged, context_.get(),
                     [this](QAbstractSocket::SocketState state) {
                         if (state == QAbstractSocket::UnconnectedState) {
                             ended();
                         }
                     });
    // A socket that is already unconnected may emit no further state change, so its end is noted
    // here for start to report.
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        ended_ = true;
    }
}

// The outcome of a connect made on the descriptor: a connected socket goes to Qt, a failed one
// ends the connection.
void QtVirtualSerialTCPSocket::connectionSettled() {
    delete std::exchange(connectNotifier_, nullptr);
    // Cleared at once, so that a later cancel cannot close a descriptor that is closed here or
    // owned by Qt.
    const int descriptor = std::exchange(connectingDescriptor_, -1);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(descriptor);
        ended();
        return;
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState)) {
        ::close(descriptor);
        delete socket;
        ended();
        return;
    }
    adopt(socket);
    // Written before control returns to the event loop, so these older guest bytes precede those
    // of the next send.
    if (!unsent_.isEmpty()) {
        socket_->write(std::exchange(unsent_, {}));
    }
}

void QtVirtualSerialTCPSocket::start(Handlers handlers) {
    if (started_ || cancelled_) {
        return;
    }
    started_ = true;
    handlers_ = std::move(handlers);
    // What arrived before, and an end that came already, are reported from the event loop.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            readAvailable();
            if (ended_) {
                reportEnd();
            }
        },
        Qt::QueuedConnection);
}

void QtVirtualSerialTCPSocket::send(ByteView data) {
    if (cancelled_ || ended_ || data.empty()) {
        return;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
    const qint64 waiting = unsent_.size() + (socket_ ? socket_->bytesToWrite() : 0);
    // Exactly unsentLimit is still accepted: with 16777000 bytes waiting, 216 more fit and 217 end
    // the connection.
    if (waiting + bytes.size() > unsentLimit) {
        if (socket_) {
            socket_->abort();
        }
        ended();
        return;
    }
    if (socket_) {
        // Qt keeps what is written while it is still looking the host up or connecting.
        socket_->write(bytes);
    } else {
        // The descriptor is still connecting: kept until it is connected.
        unsent_.append(bytes);
    }
}

void QtVirtualSerialTCPSocket::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    // Goes first, so that the notifier is gone before its descriptor is closed and no queued call
    // runs afterwards.
    context_.reset();
    connectNotifier_ = nullptr; // deleted with the context
    if (connectingDescriptor_ >= 0) {
        ::close(std::exchange(connectingDescriptor_, -1));
    }
    releaseSocket();
}

void QtVirtualSerialTCPSocket::setReceiving(bool receiving) {
    if (cancelled_ || paused_ == !receiving) {
        return;
    }
    paused_ = !receiving;
    // Bytes Qt already holds may bring no new readyRead, so resuming has to read them itself, and
    // then report an end held back by the pause.
    if (receiving && started_) {
        QMetaObject::invokeMethod(
            context_.get(),
            [this] {
                readAvailable();
                if (ended_) {
                    reportEnd();
                }
            },
            Qt::QueuedConnection);
    }
}

void QtVirtualSerialTCPSocket::readAvailable() {
    // Checked again for each chunk, because the received handler may pause or cancel. 2500 waiting
    // bytes arrive as 1024, 1024 and 452.
    while (started_ && !cancelled_ && !paused_ && socket_ && socket_->bytesAvailable() > 0) {
        const QByteArray chunk = socket_->read(chunkSize);
        if (chunk.isEmpty()) {
            return;
        }
        handlers_.received(Bytes(chunk.begin(), chunk.end()));
    }
}

void QtVirtualSerialTCPSocket::ended() {
    ended_ = true;
    if (started_ && !cancelled_) {
        // From the event loop: an end may be noticed inside send().
        QMetaObject::invokeMethod(
            context_.get(), [this] { reportEnd(); }, Qt::QueuedConnection);
    }
}

// Bytes that came with the end are reported before it.
void QtVirtualSerialTCPSocket::reportEnd() {
    readAvailable();
    if (paused_ && socket_ && socket_->bytesAvailable() > 0) {
        return; // reported once the guest has taken the rest
    }
    // An abort in send can queue this twice, through the state change and the direct call to
    // ended; closed is still called once.
    if (!endReported_ && !cancelled_) {
        endReported_ = true;
        handlers_.closed();
    }
}

void QtVirtualSerialTCPSocket::releaseSocket() {
    if (!socket_) {
        return;
    }
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    // Disconnected before the abort, whose state change would otherwise reach ended. Deletion is
    // deferred because cancel may be running inside one of the socket's own signals.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}
