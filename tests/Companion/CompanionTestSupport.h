#pragma once

#include "Companion/CompanionConnection.h"
#include "Companion/CompanionEndpoint.h"
#include "Companion/CompanionFrame.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "TestApplication.h"
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace companion_test {

inline QCoreApplication& application() {
    return testApplication();
}

// Generous: the machine running the tests may be heavily loaded.
inline CompanionTransport::Deadline later(int seconds = 30) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
}

// A connected pair of non-blocking local stream sockets.
struct SocketPair {
    int a = -1;
    int b = -1;
    SocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
            throw std::runtime_error("socketpair");
        }
        a = fds[0];
        b = fds[1];
    }
    ~SocketPair() {
        closeA();
        closeB();
    }
    void closeA() {
        if (a >= 0)
            ::close(std::exchange(a, -1));
    }
    void closeB() {
        if (b >= 0)
            ::close(std::exchange(b, -1));
    }
};

// A short private folder under /tmp (socket paths must stay below 104 bytes).
struct PrivateFolder {
    QTemporaryDir dir{"/tmp/cmp-XXXXXX"};
    std::string path() const { return dir.path().toStdString(); }
};

// Accepts one connection on a listening socket, waiting at most the deadline.
inline int acceptOne(int listener, CompanionTransport::Deadline deadline = later()) {
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd entry{listener, POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0)
                return fd;
        }
    }
    return -1;
}

inline int listenOn(const std::string& path) {
    int fd = CompanionTransport::Endpoint::makeSocket();
    sockaddr_un address = CompanionTransport::Endpoint::unixAddress(path);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("listen");
    }
    return fd;
}

} // namespace companion_test
