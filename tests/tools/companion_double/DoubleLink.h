#pragma once

// The double's side of the companion link: the frames (a 4-byte big-endian length, then the body), the
// JSON texts of payloads and the local socket addresses. Its own code, not the program's, so that the
// two sides are written independently.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace double_link {

inline bool sendAll(int fd, const QByteArray& bytes, bool oneByteAtATime = false) {
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        qsizetype chunk = oneByteAtATime ? 1 : bytes.size() - offset;
        ssize_t sent = ::send(fd, bytes.constData() + offset, static_cast<size_t>(chunk), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR)
                continue;
            return false;
        }
        offset += sent;
        if (oneByteAtATime)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline bool receiveAll(int fd, char* into, size_t count) {
    size_t filled = 0;
    while (filled < count) {
        ssize_t got = ::recv(fd, into + filled, count - filled, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}

inline QByteArray lengthPrefix(quint32 length) {
    QByteArray prefix(4, '\0');
    for (int i = 0; i < 4; ++i)
        prefix[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
    return prefix;
}

inline bool readFrame(int fd, QByteArray& body) {
    unsigned char prefix[4];
    if (!receiveAll(fd, reinterpret_cast<char*>(prefix), 4))
        return false;
    quint32 length =
        (quint32(prefix[0]) << 24) | (quint32(prefix[1]) << 16) | (quint32(prefix[2]) << 8) | prefix[3];
    if (length == 0 || length > 40u * 1024 * 1024)
        return false;
    body.resize(length);
    return receiveAll(fd, body.data(), length);
}

inline QByteArray json(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare scalar: wrap it in an array and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

inline sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min<size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

} // namespace double_link
