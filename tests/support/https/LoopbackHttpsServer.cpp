/*
 * Accepts TLS connections on the loopback address, collects each request until its body is
 * complete, and answers it through the handler. A connection's progress lives in two properties on
 * its socket, "buffer" and "answered", and every piece of incoming data runs through readFrom().
 * From there a request is either answered at once or parked in held_ until releaseHeld(). start()
 * has to succeed before clientConfiguration() or origin() is of use, since it sets the certificate
 * and the port.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
struct Credentials {
    QSslCertificate certificate;
    QSslKey key;
};

// One self-signed certificate for 127.0.0.1 per test process, made by the openssl tool.
const std::optional<Credentials>& credentials() {
    // The static runs the lambda once per process, so a failure is remembered too, and each later
    // start() then returns false without trying again.
    static const std::optional<Credentials> made = []() -> std::optional<Credentials> {
        // The folder and both PEM files vanish when the lambda returns, so certificate and key are
        // read into memory before that.
        QTemporaryDir folder;
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        if (!folder.isValid() || openssl.isEmpty()) {
            return std::nullopt;
        }
        const QString certPath = folder.filePath(QStringLiteral("cert.pem"));
        const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
        QProcess process;
        process.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                "subjectAltName=IP:127.0.0.1", "-keyout", keyPath, "-out", certPath});
        if (!process.waitForFinished(60'000) || process.exitCode() != 0) {
            return std::nullopt;
        }
        QFile certFile(certPath);
        QFile keyFile(keyPath);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        Credentials result{QSslCertificate(certFile.readAll(), QSsl::Pem),
                           QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
        if (result.certificate.isNull() || result.key.isNull()) {
            return std::nullopt;
        }
        return result;
    }();
    return made;
}
} // namespace

LoopbackHttpsResponse LoopbackHttpsResponse::json(QByteArray body) {
    LoopbackHttpsResponse response;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = std::move(body);
    return response;
}

LoopbackHttpsServer::LoopbackHttpsServer() {
    handler_ = [](const LoopbackHttpsRequest&) { return LoopbackHttpsResponse::json("{}"); };
}

LoopbackHttpsServer::~LoopbackHttpsServer() = default;

bool LoopbackHttpsServer::start() {
    const auto& made = credentials();
    if (!made) {
        return false;
    }
    certificate_ = made->certificate;
    key_ = made->key;
    // Port 0 lets the system choose a free port, which port() reports afterwards.
    return listen(QHostAddress::LocalHost, 0);
}

QUrl LoopbackHttpsServer::origin() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

QSslConfiguration LoopbackHttpsServer::clientConfiguration() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the list of authorities; the certificate is self-signed, so it serves as its
    // own authority.
    configuration.setCaCertificates({certificate_});
    return configuration;
}

void LoopbackHttpsServer::incomingConnection(qintptr descriptor) {
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate_);
    socket->setPrivateKey(key_);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Connected before the handshake begins, so no decrypted data can arrive unnoticed.
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void LoopbackHttpsServer::readFrom(QSslSocket* socket) {
    // A request may come in several pieces, so each call joins the new bytes to those kept and
    // parses again from the start.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    // After the answer has been given or put off, further bytes on this connection never make a
    // second request.
    if (headEnd < 0 || socket->property("answered").toBool()) {
        return;
    }
    LoopbackHttpsRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon or without a name are skipped; when a name is repeated, the later
        // value replaces the earlier one.
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with headEnd at 100 and a length of 20, the request is
    // complete once the buffer holds 124 bytes.
    if (buffer.size() - (headEnd + 4) < length) {
        return; // the body is still coming
    }
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("answered", true);
    requests_.append(request);
    if (holding_) {
        // Held as a QPointer, which turns null if the client leaves and the socket is deleted
        // before the release.
        held_.append({socket, request});
        mostHeld_ = std::max(mostHeld_, heldCount());
    } else {
        answer(socket, request);
    }
    // Emitted last, so a slot already finds the request in requests() and heldCount() up to date.
    emit requestReceived();
}

void LoopbackHttpsServer::releaseHeld() {
    // The list is emptied before any handler runs. Holding itself stays as set, so requests that
    // come later are parked again until setHolding(false).
    auto held = std::exchange(held_, {});
    for (auto& [socket, request] : held) {
        if (socket) {
            answer(socket, request);
        }
    }
}

void LoopbackHttpsServer::answer(QSslSocket* socket, const LoopbackHttpsRequest& request) {
    const LoopbackHttpsResponse response = handler_(request);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n";
    if (response.framing == LoopbackHttpsResponse::Framing::chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        // A body of 10000 bytes with chunkSize 4096 goes out as 4096, 4096 and 1808 bytes, with
        // the sizes written in hex as 1000, 1000 and 710. chunkSize must be above zero for the
        // loop to advance.
        for (qsizetype at = 0; at < response.body.size(); at += response.chunkSize) {
            const QByteArray piece = response.body.mid(at, response.chunkSize);
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
        socket->write("0\r\n\r\n");
    } else {
        // declaredLength lets a test announce a length that differs from the bytes really sent.
        head +=
            "Content-Length: " + QByteArray::number(response.declaredLength.value_or(response.body.size())) +
            "\r\n\r\n";
        socket->write(head + response.body);
    }
    // Closes only after the written data has gone out; the disconnected signal then deletes the
    // socket.
    socket->disconnectFromHost();
}
