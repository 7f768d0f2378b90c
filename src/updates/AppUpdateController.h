#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/CancellationToken.h"
#include "updates/AppUpdateIdentity.h"
#include "updates/AppUpdatePlatform.h"
#include "updates/AppUpdatePosting.h"
#include "updates/AppUpdatePreferences.h"
#include "updates/AppUpdateRelease.h"
#include "updates/AppUpdateUserInterface.h"

// The update service as the rest of the program sees it: arms the one automatic check of a
// launch, runs manual checks, asks once for the statistics consent, reads the update host's
// answer, publishes a status line and the newer release, offers its download and reports the
// download choice. All of it happens on the main thread.
class AppUpdateController : public QObject {
    Q_OBJECT
  public:
    struct Launch {
        QStringList arguments;
        QStringList environmentNames;
        QString identifier;
    };

    // `updateHost` empty: nothing is sent; a manual check reports that updates are not configured.
    AppUpdateController(std::unique_ptr<AppUpdatePreferences> preferences, AppUpdateIdentity identity,
                        std::unique_ptr<AppUpdatePosting> client, QString updateHost,
                        AppUpdateUserInterface* userInterface, QObject* parent = nullptr);
    ~AppUpdateController() override;

    AppUpdatePreferences* preferences() const { return preferences_.get(); }
    const AppUpdateIdentity& identity() const { return identity_; }
    const QString& updateHost() const { return updateHost_; }
    bool checking() const { return checking_; }
    const QString& status() const { return status_; }
    // Why the last check failed, in the failure's own words (the status line says only that it
    // failed); none once a check has ended otherwise.
    const std::optional<QString>& failureReason() const { return failureReason_; }
    const std::optional<AppUpdateRelease>& available() const { return available_; }
    // The privacy page on the update host; empty when no host is configured.
    QUrl privacyURL() const;

    // The running system's facts (tests give their own).
    void setPlatform(AppUpdatePlatformFacts facts) { platform_ = std::move(facts); }
    void setUserInterface(AppUpdateUserInterface* userInterface) { ui_ = userInterface; }

    // Arms the launch's one automatic check; false when already armed or not allowed.
    bool scheduleLaunchCheck(const Launch& launch, bool foregroundCompanionLaunch);
    static bool allowsAutomaticCheck(const QStringList& arguments, const QStringList& environmentNames,
                                     const QString& identifier, bool foregroundCompanionLaunch);
    // Runs the armed launch check when the windows allow it.
    void attemptLaunchCheck();

    void check(bool manual);
    void setSharing(bool share);
    void resetInstallationID();
    void download(const AppUpdateRelease& release);
    void showSettings();
    // Opens the privacy page of the update host in the browser.
    void openPrivacyPage();

  signals:
    void checkingChanged(bool checking);
    void statusChanged(const QString& status);
    void availableChanged();

  private:
    struct Check;
    static QCoro::Task<> runCheck(QPointer<AppUpdateController> self, std::shared_ptr<Check> check);
    static QCoro::Task<> postEvent(QPointer<AppUpdateController> self, AppUpdateRequest request, QUuid key,
                                   common::CancellationToken cancel);

    void requestConsent(std::shared_ptr<Check> check);
    void sendCheck(std::shared_ptr<Check> check);
    void finishCheck(const Check& check, const QByteArray& body);
    void failCheck(const Check& check, QString reason);
    void endCheck(const Check& check);
    void silenceRunningWork();
    void offerDownload(const AppUpdateRelease& release);
    // Shows the alert through the windows' prompts; `answered` gets the chosen button.
    void present(const platform::Alert& alert, std::function<void(int)> answered);
    void showMessage(const QString& text);
    void setChecking(bool checking);
    void setStatus(const QString& status);
    void setAvailable(std::optional<AppUpdateRelease> release);

    std::unique_ptr<AppUpdatePreferences> preferences_;
    AppUpdateIdentity identity_;
    std::unique_ptr<AppUpdatePosting> client_;
    QString updateHost_;
    AppUpdateUserInterface* ui_;
    AppUpdatePlatformFacts platform_ = AppUpdatePlatformFacts::running();

    bool checking_ = false;
    QString status_;
    std::optional<QString> failureReason_;
    std::optional<AppUpdateRelease> available_;
    bool launchScheduled_ = false;
    bool launchPending_ = false;
    int checkGeneration_ = 0;
    std::shared_ptr<common::CancellationSource> checkCancel_;
    std::map<QUuid, std::shared_ptr<common::CancellationSource>> eventTasks_;
    bool consentInProgress_ = false;
};
