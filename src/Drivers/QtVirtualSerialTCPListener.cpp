/*
 * Accepts TCP connections on one port and hands each to the accept handler as a shared socket,
 * together with the peer's address as text. One count of open connections, shared by all
 * listeners, is raised on acceptance and lowered by the socket's deleter; at the limit new
 * connections are refused. The listener is active as long as context_ exists, since the signal
 * handlers and the retry timer are bound to it.
 */
#include "Drivers/QtVirtualSerialTCPListener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <utility>

#include "Drivers/QtVirtualSerialTCPSocket.h"

// A failed listen is reported through the returned error text with a null listener, not through
// the failed handler. On success the text is empty.
VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>
QtVirtualSerialTCPListener::open(std::uint16_t port, VirtualSerialTCPNetwork::AcceptHandler accepted,
                                 VirtualSerialTCPNetwork::FailureHandler failed,
                                 VirtualSerialTCPNetwork::RefusalHandler refused) {
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::Any, port)) {
        return {nullptr, server->errorString().toStdString()};
    }
    return {std::shared_ptr<QtVirtualSerialTCPListener>(new QtVirtualSerialTCPListener(
                std::move(server), std::move(accepted), std::move(failed), std::move(refused))),
            {}};
}

QtVirtualSerialTCPListener::QtVirtualSerialTCPListener(std::unique_ptr<QTcpServer> server,
                                                       VirtualSerialTCPNetwork::AcceptHandler accepted,
                                                       VirtualSerialTCPNetwork::FailureHandler failed,
                                                       VirtualSerialTCPNetwork::RefusalHandler refused)
    : context_(std::make_unique<QObject>()), server_(std::move(server)), accepted_(std::move(accepted)),
      failed_(std::move(failed)), refused_(std::move(refused)) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, context_.get(), [this] { acceptPending(); });
    // The server stops accepting after such an error.
    QObject::connect(
        server_.get(), &QTcpServer::acceptError, context_.get(), [this](QAbstractSocket::SocketError error) {
            // This case is not reported as a failure. The timer is bound to context_, so a
            // listener cancelled during the pause does not resume.
            if (error == QAbstractSocket::SocketResourceError) {
                // Out of descriptors: try again later, when connections have ended,
                // rather than at once and for ever.
                QTimer::singleShot(exhaustedPause, context_.get(), [this] { server_->resumeAccepting(); });
                return;
            }
            if (failed_) {
                failed_(server_->errorString().toStdString());
            }
        });
}

namespace {

// Main thread only, as the listeners and sockets are.
int openAcceptedConnections = 0;

} // namespace

// Counts the accepted sockets of all listeners that still have an owner, not those of one
// listener.
int QtVirtualSerialTCPListener::openConnections() {
    return openAcceptedConnections;
}

QtVirtualSerialTCPListener::~QtVirtualSerialTCPListener() {
    cancel();
}

// May be called repeatedly: a null context_ means already cancelled. The context goes first, so
// that no handler runs while the server closes. Sockets already handed out are not affected.
void QtVirtualSerialTCPListener::cancel() {
    if (!context_) {
        return;
    }
    context_.reset();
    server_->close();
}

void QtVirtualSerialTCPListener::acceptPending() {
    // One signal may stand for several waiting connections, so the queue is drained. context_ is
    // tested each round because a handler may call cancel().
    while (context_ && server_->hasPendingConnections()) {
        QTcpSocket* connection = server_->nextPendingConnection();
        if (openAcceptedConnections >= connectionLimit) {
            connection->abort(); // refused: its descriptor is given back at once
            connection->deleteLater();
            // Reports only the first refusal of a run. With three refusals, one acceptance and
            // another refusal, the handler is called twice: for the first and the last.
            if (!std::exchange(refusing_, true) && refused_) {
                refused_(openAcceptedConnections);
            }
            continue;
        }
        refusing_ = false;
        // The server owns what it accepted; the socket takes it over before the server can go.
        connection->setParent(nullptr);
        const std::string address = addressDescription(connection->peerAddress());
        // Raised before the deleter exists, so that each decrement has its match.
        ++openAcceptedConnections;
        // The place is given back when the last owner lets go, not when the peer disconnects.
        // Without an accept handler that happens at the end of this round.
        std::shared_ptr<QtVirtualSerialTCPSocket> socket(new QtVirtualSerialTCPSocket(connection),
                                                         [](QtVirtualSerialTCPSocket* ended) {
                                                             --openAcceptedConnections;
                                                             delete ended;
                                                         });
        if (accepted_) {
            accepted_(std::move(socket), address);
        }
    }
}

// An IPv4 peer may appear as an IPv4-mapped IPv6 address, since the server listens on both
// protocols; it is shown in plain dotted form. The flag decides, because zero is also a valid IPv4
// value.
std::string QtVirtualSerialTCPListener::addressDescription(const QHostAddress& address) {
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        return QHostAddress(ipv4).toString().toStdString();
    }
    return address.toString().toStdString();
}
