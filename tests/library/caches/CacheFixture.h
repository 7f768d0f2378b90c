/*
 * Provides the shared ground for the cache tests: small file helpers and a host that answers HTTPS
 * requests from a map. A test fills `files`, hands downloader() to a cache and then looks at the
 * cache folder and at the server's list of requests. The handler reads the map at each request, so
 * answers may be added or replaced between downloads.
 */
#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LoopbackHttpsServer.h"
#include "library/SoftwareLibraryAsset.h"
#include "platform/HttpsExchange.h"

// A download host on loopback (127.0.0.1, answering the files the test puts in `files`) and a
// temporary folder for cache and personal-library files.
namespace cache_fixture {

// Lower-case hex, 64 characters.
inline QString sha256Of(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// An empty result stands for a file that cannot be opened as well as for one without content.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct HostFixture {
    LoopbackHttpsServer server;
    QMap<QByteArray, LoopbackHttpsResponse> files; // by path
    QTemporaryDir temporary;

    HostFixture() {
        started = server.start();
        // The handler keeps `this`, so the fixture must stay where it was built.
        server.setHandler([this](const LoopbackHttpsRequest& request) {
            if (files.contains(request.path)) {
                return files.value(request.path);
            }
            LoopbackHttpsResponse missing;
            missing.status = 404;
            missing.reason = "Not Found";
            return missing;
        });
    }

    // The loopback server stands for the download host the caches are given.
    static constexpr const char* downloadHost = "127.0.0.1";

    // Test addresses carry no port, so the session is told which one the server listens on.
    std::unique_ptr<platform::HttpsSession> downloader() const {
        auto made = std::make_unique<platform::HttpsSession>(server.clientConfiguration());
        made->setConnectionPortForTests(server.port());
        return made;
    }

    static LoopbackHttpsResponse file(QByteArray body, const QByteArray& type = "application/octet-stream") {
        LoopbackHttpsResponse response;
        response.headers = {{"Content-Type", type}};
        response.body = std::move(body);
        return response;
    }

    QString folder(const QString& name) const { return temporary.filePath(name); }
    // An unchanged count after a second call shows that the cache answered by itself.
    int requestsFor(const QByteArray& path) const {
        int count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    // This initializer runs before the constructor's body, so the result of start() stands.
    bool started = false;
};

} // namespace cache_fixture
