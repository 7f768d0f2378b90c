#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Companion/CompanionLibraryAccess.h"
#include "common/CancellationToken.h"
#include "common/Scheduler.h"
#include "library/LibraryMediaChoice.h"
#include "library/LibraryTask.h"
#include "library/SoftwareLibraryRelease.h"

class CompanionLibraryRevisionAccess;

namespace library {

class SoftwareLibraryModel;

// The installations side of one library window's model: installing a release through the companion
// application (its progress polled every 350 ms), cancelling and removing installations, and
// preparing an installed release's disks (the companion exports them, the starting disk is chosen when
// there are several) and handing them to the two inserters. Every request carries the token of the
// catalog revision on display and goes through the catalog side's revision guard; the catalog side
// owns this object and tells it when a new revision withdraws an open media choice. Main thread only;
// `changed` follows every change of a value published here.
class LibraryInstallations : public QObject {
    Q_OBJECT

  public:
    using InsertDisk = std::function<QCoro::Task<>(QUrl)>;
    using InsertDiskSet = std::function<QCoro::Task<>(std::vector<QUrl>, std::function<QCoro::Task<>()>)>;

    static constexpr std::chrono::milliseconds installPollInterval{350};
    static inline const QString canceledNotice =
        QStringLiteral("Download canceled. You can try again whenever you\u2019re ready.");

    LibraryInstallations(SoftwareLibraryModel& catalog, std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                         InsertDiskSet onInsertDiskSet, InsertDisk onInsertDisk,
                         common::Scheduler& scheduler);

    // Whether a single disk can be inserted (the inserter that does it was given).
    bool canLaunch() const { return static_cast<bool>(insertCompanionDisk_); }
    // Whether inserting the release inserts a project-owned disk set of two or more disks.
    bool insertsCompanionDiskSet(const SoftwareLibraryRelease& release) const;
    // The label of the insert button.
    QString launchLabel(const SoftwareLibraryRelease& release, bool installed) const;

    // Installation.
    const std::optional<std::string>& installingReleaseID() const { return installingReleaseID_; }
    const std::optional<SoftwareLibraryInstallProgress>& installProgress() const { return installProgress_; }
    const std::map<std::string, QString>& installationErrors() const { return installationErrors_; }
    const std::optional<QString>& installationNotice() const { return installationNotice_; }
    // Refused silently while an installation or a preparation runs, a media choice is open, the first
    // catalog load has not ended, or without a companion.
    void install(const SoftwareLibraryRelease& release, bool playAfter);
    // Installs (the companion answers for a release already installed), then inserts its disk.
    void play(const SoftwareLibraryRelease& release);
    void cancelInstallation();
    QCoro::Task<> removeInstallation(std::string releaseID,
                                     std::optional<common::Uuid> expectedCompanionToken);

    // Disk preparation and launch.
    bool launchBusy() const { return launchBusy_; }
    const std::optional<QString>& launchMessage() const { return launchMessage_; }
    const std::optional<QString>& launchError() const { return launchError_; }
    const std::optional<LibraryMediaChoice>& mediaChoice() const { return mediaChoice_; }
    void setMediaChoice(std::optional<LibraryMediaChoice> choice); // the window's Cancel sets none
    void chooseLaunchMember(const std::string& path, const LibraryMediaChoice& choice);
    void stopAutomaticLoading();

    // A new catalog revision is on display: an open media choice is withdrawn with the refresh text.
    void catalogRevisionChanged();
    // Cancels the launch and the installation and waits until both have ended.
    QCoro::Task<> stop();

  signals:
    void changed();

  private:
    void installCompanion(const SoftwareLibraryRelease& release, bool insertAfter);
    static QCoro::Task<> runInstallation(QPointer<LibraryInstallations> self,
                                         std::shared_ptr<LibraryTask> task, common::Uuid generation,
                                         SoftwareLibraryRelease release, std::optional<common::Uuid> token,
                                         bool insertAfter);
    static QCoro::Task<> sendCancel(std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                                    std::string releaseID, std::optional<common::Uuid> token);
    static QCoro::Task<> runLaunch(QPointer<LibraryInstallations> self, std::shared_ptr<LibraryTask> task,
                                   SoftwareLibraryRelease release, std::string path,
                                   std::optional<common::Uuid> token);
    // Never throws: publishes its results and failures itself.
    QCoro::Task<> prepareCompanionDisk(SoftwareLibraryRelease release,
                                       std::optional<std::string> selectedMember,
                                       std::optional<common::Uuid> expectedToken,
                                       common::CancellationToken cancel);
    QCoro::Task<QUrl> exportCompanionDisk(SoftwareLibraryRelease release, std::string path,
                                          std::optional<common::Uuid> token,
                                          common::CancellationToken cancel);
    static QCoro::Task<> checkCatalog(std::shared_ptr<CompanionLibraryRevisionAccess> guard,
                                      std::optional<common::Uuid> token, common::CancellationToken cancel);
    std::function<QCoro::Task<>()> catalogCheck(std::optional<common::Uuid> token,
                                                common::CancellationToken cancel) const;

    SoftwareLibraryModel& catalog_;
    std::shared_ptr<CompanionLibraryRevisionAccess> guard_;
    InsertDisk insertCompanionDisk_;
    InsertDiskSet insertCompanionDiskSet_;
    common::Scheduler* scheduler_;
    std::optional<LibraryMediaChoice> mediaChoice_;
    std::optional<QString> launchError_;
    std::optional<std::string> installingReleaseID_;
    std::optional<SoftwareLibraryInstallProgress> installProgress_;
    std::map<std::string, QString> installationErrors_;
    std::optional<QString> installationNotice_;
    common::Uuid installationGeneration_ = common::Uuid::random();
    std::shared_ptr<LibraryTask> installationTask_;
    bool launchBusy_ = false;
    std::optional<QString> launchMessage_;
    std::shared_ptr<LibraryTask> launchTask_;
};

} // namespace library
