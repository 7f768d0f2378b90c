#pragma once

// The double's software library: a small catalog of its own (a project-owned two-disk set, a single-disk
// release with a text and a PDF manual, a personal title), installations that download a generated disk
// image with progress, disk members, exported copies and manuals. Its files live in one data folder:
// Installed/<release>/ for installations, Exports/<copy>/ for exported disks, Manuals/ for the manuals.
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <map>
#include <mutex>
#include <set>

class LibraryCatalogService {
  public:
    // How long an installation's download takes; its progress is reported on the way.
    static constexpr qint64 downloadMilliseconds = 5000;

    LibraryCatalogService(QString dataFolder, QString productVersion);

    // The payload answered to one call, or the error text of a refused one. Any thread.
    QByteArray answer(const QString& method, const QByteArray& payload, QString& error);

    // The generated contents of a disk member, by its path in the release.
    static QByteArray diskImage(const QString& member);
    // A one-page PDF document of these lines.
    static QByteArray pdfDocument(const QStringList& lines);

  private:
    struct Release {
        QString folder;
        QStringList members;
        QString packageSHA256;
    };
    struct Installation {
        QString packageSHA256;
        double installedAt = 0;
    };

    QJsonObject library(const QJsonObject& request);
    QJsonObject snapshot() const;
    QJsonObject stamped() const;
    QJsonObject refusal(const QString& text) const;
    QJsonObject progressOf(const QString& releaseID);
    QJsonObject diskMembers(const QString& releaseID) const;
    QJsonObject exportDisk(const QString& releaseID, const QString& member) const;
    QJsonObject manual(const QString& assetID) const;
    void complete(const QString& releaseID);
    QString installedFolder(const QString& releaseID) const;
    void saveInstallations() const;
    void loadInstallations();

    QString folder_;
    QString productVersion_;
    QJsonObject catalog_;
    std::map<QString, Release> releases_;
    std::map<QString, QString> manuals_;

    mutable std::mutex lock_;
    std::map<QString, Installation> installations_;
    std::map<QString, QElapsedTimer> downloads_;
    std::set<QString> favorites_;
    std::map<QString, QString> preferred_;
};
