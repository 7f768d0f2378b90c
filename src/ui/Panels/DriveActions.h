#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class TessarineSession;
class QWidget;

// The drive actions of the drives panel, through the session. Insert and reload read the image
// file on a worker (a large image never freezes the window); their outcome is reported as a line in
// the host's activity log, and an inserted container as servedUnconverted. A drive is busy while its
// file is being read.
class DriveActions final : public QObject {
    Q_OBJECT
  public:
    explicit DriveActions(TessarineSession& session, QObject* parent = nullptr);

    // Reads the file at path and inserts it into the drive.
    void insertDisk(int driveNumber, const QString& path);
    // Ejects the drive's disk (the host refuses while it is being edited).
    void ejectDisk(int driveNumber);
    // Reads the drive's image file again, replacing the guest's changes.
    void reloadDisk(int driveNumber);

    bool isBusy(int driveNumber) const { return busy_.contains(driveNumber); }

  signals:
    void busyChanged(int driveNumber);
    // An insert or reload has ended (tests wait for it).
    void actionFinished(int driveNumber);
    // An insert served a disk image container (`container`: "DMK", "SDF", "VDK", "JVC") as it is.
    void servedUnconverted(int driveNumber, const QString& imagePath, const QString& container);

  private:
    void setBusy(int driveNumber, bool busy);
    void log(const QString& line);
    // The container the disk library recognises in the file: "DMK" and so on; empty for a raw image.
    static QString containerName(const QString& path);

    QPointer<TessarineSession> session_;
    QSet<int> busy_;
};
