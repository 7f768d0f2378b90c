// The companion double: plays the companion application on the real local-socket link.
//
// Scenario (JSON object, path in COMPANION_DOUBLE_SCENARIO):
//   "role":    "service" (answers on "socket" until terminated) or "client" (makes "calls", then exits)
//   "socket":  socket path to listen on or to call
//   "log":     file that receives one JSON line per frame received or sent, and per accepted connection
//   "listenDelayMilliseconds": wait before listening (a service that starts late)
//   "capabilities": object answered to "capabilities"
//   "library": object from operation name to the response object answered to "library" requests
//              (default {"isInstalling":false})
//   "fault":   how the service misbehaves: "wrongId", "version2", "payloadAndError", "zeroLength",
//              "oversizeLength", "oversizePayload", "closeMidFrame", "neverAnswer", "oneByteAtATime",
//              "error" (answers "errorText")
//   "calls":   client role: [{"method": text, "payload": any JSON value (sent as its JSON text) or
//              "payloadText": text sent as it is}]
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QJsonObject scenario;
QFile logFile;

void logLine(const QJsonObject& line) {
    logFile.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
    logFile.flush();
}

bool sendAll(int fd, const QByteArray& bytes, bool oneByteAtATime = false) {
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

bool receiveAll(int fd, char* into, size_t count) {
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

QByteArray lengthPrefix(quint32 length) {
    QByteArray prefix(4, '\0');
    for (int i = 0; i < 4; ++i)
        prefix[i] = static_cast<char>((length >> (24 - 8 * i)) & 0xFF);
    return prefix;
}

bool readFrame(int fd, QByteArray& body) {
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

QByteArray json(const QJsonValue& value) {
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A bare scalar: wrap it in an array and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QJsonValue payloadForLog(const QByteArray& payload) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error == QJsonParseError::NoError) {
        return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    }
    QJsonDocument wrapped = QJsonDocument::fromJson("[" + payload + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    return QString::fromLatin1(payload.toBase64());
}

QByteArray answerFor(const QString& method, const QByteArray& payload, QString& error) {
    if (method == "capabilities")
        return json(scenario.value("capabilities"));
    if (method == "library") {
        QString operation = QJsonDocument::fromJson(payload).object().value("operation").toString();
        QJsonValue response = scenario.value("library").toObject().value(operation);
        if (response.isUndefined())
            response = QJsonObject{{"isInstalling", false}};
        return json(response);
    }
    error = "Unknown method " + method;
    return {};
}

void serveOne(int fd) {
    logLine({{"event", "accepted"}});
    QByteArray body;
    if (!readFrame(fd, body)) {
        logLine({{"event", "unreadable"}});
        return;
    }
    QJsonObject request = QJsonDocument::fromJson(body).object();
    QByteArray payload = QByteArray::fromBase64(request.value("payload").toString().toLatin1());
    QString method = request.value("method").toString();
    logLine({{"event", "received"}, {"method", method}, {"payload", payloadForLog(payload)}});

    const QString fault = scenario.value("fault").toString();
    QString error;
    QByteArray answer = answerFor(method, payload, error);
    if (fault == "error")
        error = scenario.value("errorText").toString();
    QJsonObject response{{"version", fault == "version2" ? 2 : 1},
                         {"id", fault == "wrongId"
                                    ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                    : request.value("id").toString()}};
    if (fault == "oversizePayload")
        answer = QByteArray(25'165'825, 'a');
    if (error.isEmpty() || fault == "payloadAndError")
        response["payload"] = QString::fromLatin1(answer.toBase64());
    if (!error.isEmpty())
        response["error"] = error;
    if (fault == "payloadAndError")
        response["error"] = scenario.value("errorText").toString("Both kinds");
    QByteArray responseBody = QJsonDocument(response).toJson(QJsonDocument::Compact);

    if (fault == "neverAnswer") {
        char byte;
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
        return;
    }
    QByteArray frame = lengthPrefix(static_cast<quint32>(responseBody.size())) + responseBody;
    if (fault == "zeroLength")
        frame = lengthPrefix(0);
    if (fault == "oversizeLength")
        frame = lengthPrefix(33'558'529);
    if (fault == "closeMidFrame")
        frame = frame.left(frame.size() / 2);
    logLine({{"event", "sent"}, {"body", QString::fromUtf8(responseBody.left(4096))}});
    sendAll(fd, frame, fault == "oneByteAtATime");
}

sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min<size_t>(path.size(), sizeof address.sun_path - 1));
    return address;
}

int runService() {
    std::this_thread::sleep_for(std::chrono::milliseconds(scenario.value("listenDelayMilliseconds").toInt()));
    QByteArray path = scenario.value("socket").toString().toUtf8();
    ::unlink(path.constData());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(path);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.constData(), 0600) != 0 || ::listen(listener, 8) != 0) {
        std::perror("companion_double: listen");
        return 2;
    }
    logLine({{"event", "listening"}});
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return 3;
        }
        std::thread([fd] {
            serveOne(fd);
            ::close(fd);
        }).detach();
    }
}

int runClient() {
    QByteArray path = scenario.value("socket").toString().toUtf8();
    for (const QJsonValue& callValue : scenario.value("calls").toArray()) {
        QJsonObject call = callValue.toObject();
        QByteArray payload = call.contains("payloadText")
                                 ? call.value("payloadText").toString().toUtf8()
                                 : (call.contains("payload") ? json(call.value("payload")) : QByteArray());
        QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QJsonObject request{{"version", 1},
                            {"id", id},
                            {"method", call.value("method").toString()},
                            {"payload", QString::fromLatin1(payload.toBase64())}};
        QByteArray body = QJsonDocument(request).toJson(QJsonDocument::Compact);
        int fd = -1;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = addressOf(path);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                break;
            ::close(fd);
            fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (fd < 0) {
            logLine({{"event", "unavailable"}, {"method", call.value("method")}});
            return 4;
        }
        sendAll(fd, lengthPrefix(static_cast<quint32>(body.size())) + body);
        logLine({{"event", "sent"}, {"method", call.value("method")}, {"payload", payloadForLog(payload)}});
        QByteArray responseBody;
        QJsonObject line{{"event", "response"}, {"method", call.value("method")}};
        if (readFrame(fd, responseBody)) {
            QJsonObject response = QJsonDocument::fromJson(responseBody).object();
            line["matchesId"] = response.value("id").toString() == id;
            if (response.contains("error"))
                line["error"] = response.value("error");
            if (response.contains("payload")) {
                line["payload"] =
                    payloadForLog(QByteArray::fromBase64(response.value("payload").toString().toLatin1()));
            }
        } else {
            line["closed"] = true;
        }
        logLine(line);
        ::close(fd);
    }
    return 0;
}

} // namespace

int main() {
    std::signal(SIGPIPE, SIG_IGN);
    const char* scenarioPath = std::getenv("COMPANION_DOUBLE_SCENARIO");
    QFile file(scenarioPath ? scenarioPath : "");
    if (!scenarioPath || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "companion_double: set COMPANION_DOUBLE_SCENARIO to a scenario file\n");
        return 1;
    }
    scenario = QJsonDocument::fromJson(file.readAll()).object();
    logFile.setFileName(scenario.value("log").toString());
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "companion_double: cannot open the log\n");
        return 1;
    }
    return scenario.value("role").toString() == "client" ? runClient() : runService();
}
