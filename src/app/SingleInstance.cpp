#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// The one request a later launch sends.
constexpr char raiseRequest[] = "raise\n";

} // namespace

SingleInstance::SingleInstance(QString folder, QString key, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), key_(std::move(key)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder() {
    // Qt makes the folder when absent and refuses one that others may enter.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::keyFor(const QString& profilesFolder) {
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(profilesFolder).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tessarine-") + QString::fromLatin1(digest.toHex().left(16));
}

SingleInstance::Role SingleInstance::claim() {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(key_ + QStringLiteral(".lock")));
    lock_->setStaleLockTime(0); // a lock whose process is gone is stale at once
    if (lock_->tryLock(0)) {
        serve();
        return Role::primary;
    }
    lock_.reset();
    // The running one may be between taking the lock and listening: try for a while.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        if (askRunningInstance()) {
            return Role::secondary;
        }
        QThread::msleep(100);
    }
    return Role::unavailable;
}

bool SingleInstance::askRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(QDir(folder_).filePath(key_ + QStringLiteral(".socket")));
    if (!socket.waitForConnected(500)) {
        return false;
    }
    socket.write(raiseRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::serve() {
    const QString path = QDir(folder_).filePath(key_ + QStringLiteral(".socket"));
    QLocalServer::removeServer(path); // left by a process that ended without cleaning up; we hold the lock
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine() && socket->bytesAvailable() < qint64(sizeof raiseRequest - 1)) {
                    return; // the rest of the line is still on its way
                }
                // Only the one known request counts; anything else is dropped with the connection.
                const QByteArray line = socket->readLine(sizeof raiseRequest);
                if (line == raiseRequest) {
                    emit activationRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
}
