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
//
// Without a scenario and started with "--companion-service" (as the program starts the companion
// application), it serves a small software library of its own on the companion's socket instead
// (LibraryCatalogService). `cmake --install build --component companion-double --prefix ~/.local`
// installs it with the companion's desktop entry, so that the program finds it.
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "DoubleLink.h"
#include "LibraryCatalogService.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace double_link;

QJsonObject scenario;
QFile logFile;
// Set when the double serves its own catalog instead of a scenario's answers.
LibraryCatalogService* catalogService = nullptr;

void logLine(const QJsonObject& line) {
    if (!logFile.isOpen())
        return;
    logFile.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
    logFile.flush();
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
    if (catalogService)
        return catalogService->answer(method, payload, error);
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

// Listens on a socket at `path` that is private (0600) from the moment it exists: a client that
// finds the socket while it is being made must never see it open to others, which it refuses as an
// unsafe location. The mask is set around the bind alone; this program makes its sockets before it
// starts any thread. -1 (with the reason on standard error) when it cannot.
int listenPrivately(const QByteArray& path) {
    ::unlink(path.constData());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(path);
    const mode_t previousMask = ::umask(0177);
    const bool bound = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(previousMask);
    if (!bound || ::listen(listener, 8) != 0) {
        std::perror("companion_double: listen");
        return -1;
    }
    return listener;
}

int runService() {
    std::this_thread::sleep_for(std::chrono::milliseconds(scenario.value("listenDelayMilliseconds").toInt()));
    QByteArray path = scenario.value("socket").toString().toUtf8();
    const int listener = listenPrivately(path);
    if (listener < 0) {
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

// The folder of the link: the one TESSARINE_COMPANION_FOLDER names (absolute), as the program reads it,
// else the user's fixed one; made private to the user when missing.
QByteArray linkFolder() {
    const char* given = std::getenv("TESSARINE_COMPANION_FOLDER");
    QByteArray folder = given != nullptr && given[0] == '/'
                            ? QByteArray(given)
                            : "/tmp/yarrowplus-companion-" + QByteArray::number(::geteuid());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        return {};
    ::chmod(folder.constData(), 0700);
    return folder;
}

// The double's files: "Tessarine Companion Double" in the user's data folder.
QString dataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    QString base =
        dataHome != nullptr && dataHome[0] == '/'
            ? QString::fromLocal8Bit(dataHome)
            : QString::fromLocal8Bit(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.local/share";
    return base + "/Tessarine Companion Double";
}

// The files the catalog service made beside the socket, removed when it ends (also from a signal
// handler: only unlink and _exit run there).
char ownedSocket[256];
char ownedPid[256];

[[noreturn]] void removeOwnedFiles(int) {
    ::unlink(ownedSocket);
    ::unlink(ownedPid);
    std::_Exit(0); // connection threads may still hold the service
}

// Serves the double's own catalog on the companion's socket, as the companion application does when it
// is started with "--companion-service": one service per user (a second one leaves at once), its process
// id in companion-double.pid beside the socket, and an end after ten minutes without a call.
int runCatalogService() {
    const QByteArray folder = linkFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "companion_double: no private companion folder\n");
        return 2;
    }
    const QByteArray socketPath = folder + "/service.sock";
    int lock = ::open((socketPath + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0)
        return 0; // another service answers already
    const int listener = listenPrivately(socketPath);
    if (listener < 0) {
        return 2;
    }
    const QByteArray pidPath = folder + "/companion-double.pid";
    QFile pid(QString::fromLocal8Bit(pidPath));
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(::getpid()) + "\n");
    pid.close();
    // Ended by a signal, it leaves no socket or process id behind.
    std::snprintf(ownedSocket, sizeof ownedSocket, "%s", socketPath.constData());
    std::snprintf(ownedPid, sizeof ownedPid, "%s", pidPath.constData());
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, removeOwnedFiles);

    LibraryCatalogService service(dataFolder(), QStringLiteral(TESSARINE_SHORT_VERSION));
    catalogService = &service;
    for (;;) {
        pollfd waiting{listener, POLLIN, 0};
        int ready = ::poll(&waiting, 1, 10 * 60 * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::thread([fd] {
            serveOne(fd);
            ::close(fd);
        }).detach();
    }
    removeOwnedFiles(0);
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const char* scenarioPath = std::getenv("COMPANION_DOUBLE_SCENARIO");
    if (!scenarioPath) {
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--companion-service") == 0)
                return runCatalogService();
        }
    }
    QFile file(scenarioPath ? scenarioPath : "");
    if (!scenarioPath || !file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "companion_double: set COMPANION_DOUBLE_SCENARIO to a scenario file, or pass "
                             "--companion-service to serve the double's own catalog\n");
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
