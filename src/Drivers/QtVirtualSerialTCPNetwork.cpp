/*
 * Opens outgoing connections and listening ports for the channel bridges, keeping no state between
 * calls. connect first tries to read the host as a literal address: a literal gets a raw
 * non-blocking socket whose immediate failure comes back as a reason beside a null socket, while a
 * name goes to a QTcpSocket. Both paths end in a QtVirtualSerialTCPSocket that reports the later
 * outcome.
 */
#include "Drivers/QtVirtualSerialTCPNetwork.h"

#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Drivers/QtVirtualSerialTCPListener.h"
#include "Drivers/QtVirtualSerialTCPSocket.h"

namespace {

// The GNU strerror_r may return a static text and leave the buffer untouched, so its return value
// is used.
std::string systemReason(int errorNumber) {
    char buffer[256] = {};
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

struct AddressList {
    addrinfo* first = nullptr;
    ~AddressList() {
        if (first) {
            ::freeaddrinfo(first);
        }
    }
};

} // namespace

VirtualSerialTCPNetwork::Opened<VirtualSerialTCPSocket>
QtVirtualSerialTCPNetwork::connect(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList numeric;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &numeric.first) != 0 ||
        !numeric.first) {
        // A host name: Qt looks it up and connects to its addresses in turn.
        auto* socket = new QTcpSocket;
        socket->connectToHost(QString::fromStdString(host), port);
        return {std::make_shared<QtVirtualSerialTCPSocket>(socket), {}};
    }

    const addrinfo& address = *numeric.first;
    const int descriptor = ::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return {nullptr, systemReason(errno)};
    }
    if (::connect(descriptor, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        return {nullptr, systemReason(error)};
    }
    // Without waiting: a refusal the system has already received is known now.
    pollfd state{descriptor, POLLOUT, 0};
    int ready;
    do {
        // A zero timeout returns 0 while the connect is still under way; the descriptor is then
        // handed on unfinished.
        ready = ::poll(&state, 1, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0 && (state.revents & (POLLERR | POLLHUP))) {
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
        ::close(descriptor);
        return {nullptr, systemReason(error != 0 ? error : ECONNREFUSED)};
    }
    return {std::make_shared<QtVirtualSerialTCPSocket>(descriptor), {}};
}

VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>
QtVirtualSerialTCPNetwork::listen(std::uint16_t port, AcceptHandler accepted, FailureHandler failed,
                                  RefusalHandler refused) {
    return QtVirtualSerialTCPListener::open(port, std::move(accepted), std::move(failed), std::move(refused));
}
