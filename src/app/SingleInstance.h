#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "common/FileDescriptor.h"

class QLocalServer;

// Makes sure one session runs per profiles folder: the first launch holds a lock on a file in that
// folder (beside Profiles.json, so every launch that would use the same profiles meets it, whatever
// its runtime folder) and listens on a local socket in its runtime folder, whose path it writes into
// the lock file; a later launch finds the lock taken, reads the socket's path there, asks the running
// one to show its main window and ends. The lock is the kernel's (flock): it goes with the process,
// so a crash leaves no stale lock, and taking it writes nothing that waits for the disk. When the
// profiles folder cannot hold the lock (read-only), a lock in the runtime folder named after the
// folder's real path stands in. The socket accepts this user only.
class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        primary,     // this process runs the session
        secondary,   // another process runs it and was asked to show its window
        unavailable, // another process holds the lock but could not be reached
    };

    // `profilesFolder` is the folder of Profiles.json; `runtimeFolder` holds the socket.
    SingleInstance(QString profilesFolder, QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder of the user's runtime files (created with mode 0700 when needed).
    static QString runtimeFolder();
    // A short, file-name-safe key for a profiles folder, from its real path.
    static QString keyFor(const QString& profilesFolder);
    // The name of the lock file in the profiles folder.
    static constexpr const char* lockFileName = ".tessarine-session.lock";

    Role claim();

  signals:
    // A later launch asked this one to show its main window.
    void activationRequested();

  private:
    QString lockPath() const;
    QString fallbackLockPath() const;
    bool askRunningInstance(const QString& lockPath) const;
    void serve(int lockFile);

    QString profilesFolder_;
    QString runtimeFolder_;
    common::FileDescriptor lock_;
    QLocalServer* server_ = nullptr;
};
