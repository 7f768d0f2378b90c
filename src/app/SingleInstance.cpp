#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The one request a later launch sends.
constexpr char raiseRequest[] = "raise\n";
// A socket path is far shorter; more in the lock file is not ours.
constexpr qsizetype socketPathLimit = 4096;

// The lock file, opened (created when missing) for reading and writing; invalid when it cannot be.
common::FileDescriptor openLockFile(const QString& path) {
    return common::FileDescriptor(
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

enum class Lock { taken, heldElsewhere, impossible };

Lock takeLock(const common::FileDescriptor& file) {
    if (!file.valid()) {
        return Lock::impossible;
    }
    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        return errno == EWOULDBLOCK ? Lock::heldElsewhere : Lock::impossible;
    }
    return Lock::taken;
}

// The socket path the running launch wrote into its lock file; empty while it has not yet.
QString socketPathIn(const QString& lockPath) {
    common::FileDescriptor file(
        ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!file.valid()) {
        return {};
    }
    QByteArray bytes(socketPathLimit, '\0');
    const ssize_t count =
        common::readFully(file.get(), std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (count <= 0 || count == socketPathLimit) {
        return {};
    }
    bytes.truncate(count);
    return bytes.endsWith('\n') ? QFile::decodeName(bytes.chopped(1)) : QString();
}

} // namespace

SingleInstance::SingleInstance(QString profilesFolder, QString runtimeFolder, QObject* parent)
    : QObject(parent), profilesFolder_(std::move(profilesFolder)), runtimeFolder_(std::move(runtimeFolder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeFolder() {
    // Qt makes the folder when absent and refuses one that others may enter.
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString SingleInstance::keyFor(const QString& profilesFolder) {
    // The real path when there is one, so a folder reached through a link is the same folder.
    const QString real = QFileInfo(profilesFolder).canonicalFilePath();
    const QString path = real.isEmpty() ? QDir::cleanPath(profilesFolder) : real;
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tessarine-") + QString::fromLatin1(digest.toHex().left(16));
}

QString SingleInstance::lockPath() const {
    return profilesFolder_.isEmpty() ? QString()
                                     : QDir(profilesFolder_).filePath(QLatin1String(lockFileName));
}

QString SingleInstance::fallbackLockPath() const {
    return QDir(runtimeFolder_).filePath(keyFor(profilesFolder_) + QStringLiteral(".lock"));
}

SingleInstance::Role SingleInstance::claim() {
    QString path = lockPath();
    if (!path.isEmpty()) {
        QDir().mkpath(profilesFolder_);
    }
    common::FileDescriptor file = path.isEmpty() ? common::FileDescriptor() : openLockFile(path);
    Lock lock = takeLock(file);
    if (lock == Lock::impossible) {
        // A profiles folder that cannot hold the lock (read-only, or none): one in the runtime folder.
        QDir().mkpath(runtimeFolder_);
        path = fallbackLockPath();
        file = openLockFile(path);
        lock = takeLock(file);
    }
    if (lock == Lock::taken) {
        serve(file.get());
        lock_ = std::move(file);
        return Role::primary;
    }
    if (lock == Lock::impossible) {
        // No lock can be had anywhere: run rather than refuse to start.
        return Role::primary;
    }
    // The running one may be between taking the lock and listening: try for a while.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        if (askRunningInstance(path)) {
            return Role::secondary;
        }
        QThread::msleep(100);
    }
    return Role::unavailable;
}

bool SingleInstance::askRunningInstance(const QString& lockPath) const {
    const QString socketPath = socketPathIn(lockPath);
    if (socketPath.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(500)) {
        return false;
    }
    socket.write(raiseRequest);
    const bool sent = socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::serve(int lockFile) {
    QDir().mkpath(runtimeFolder_);
    const QString path = QDir(runtimeFolder_).filePath(keyFor(profilesFolder_) + QStringLiteral(".socket"));
    QLocalServer::removeServer(path); // left by a process that ended without cleaning up; we hold the lock
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path)) {
        return;
    }
    // Where a later launch finds us. Not flushed to the disk: it only matters while we run.
    const QByteArray line = QFile::encodeName(server_->fullServerName()) + '\n';
    if (::ftruncate(lockFile, 0) == 0) {
        (void)common::writeAllAt(lockFile,
                                 std::span(reinterpret_cast<const std::uint8_t*>(line.constData()),
                                           static_cast<std::size_t>(line.size())),
                                 0);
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
