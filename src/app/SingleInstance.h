#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

// Makes sure one session runs per profiles folder: the first launch holds a lock file and listens
// on a local socket beside it; a later launch finds the lock taken, asks the running one to show
// its main window and ends. Both files live in a folder only this user may enter (the runtime
// folder), and the socket accepts this user only.
class SingleInstance final : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        primary,     // this process runs the session
        secondary,   // another process runs it and was asked to show its window
        unavailable, // another process holds the lock but could not be reached
    };

    // `folder` holds the lock and the socket; `key` names them (one per profiles folder).
    SingleInstance(QString folder, QString key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder of the user's runtime files (created with mode 0700 when needed).
    static QString runtimeFolder();
    // A short, file-name-safe key for a profiles folder.
    static QString keyFor(const QString& profilesFolder);

    Role claim();

  signals:
    // A later launch asked this one to show its main window.
    void activationRequested();

  private:
    bool askRunningInstance() const;
    void serve();

    QString folder_;
    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
