/*
 * Takes an update check from its trigger to a published result. A run passes from check through
 * requestConsent and sendCheck to runCheck, which hands the answer to finishCheck or the error to
 * failCheck, and endCheck closes it. Each run carries a number, compared with checkGeneration_,
 * and a cancellation of its own, so an abandoned run that answers late changes nothing. Download
 * events travel separately, tracked in eventTasks_, and leave the status alone. The coroutines and
 * alert callbacks hold the controller through a QPointer, because they may outlast it.
 */
#include "updates/AppUpdateController.h"

#include <QTimer>

#include "platform/UserMessage.h"
#include "updates/AppUpdateError.h"
#include "updates/AppUpdateResponse.h"
#include "updates/AppUpdateTexts.h"

namespace texts = updates::texts;

namespace {

// An alert of the update service, found by tests under "updates-alert".
platform::Alert updateAlert(const QString& title, const QString& message, const QStringList& buttons,
                            int defaultButton, int escapeButton) {
    platform::Alert alert;
    alert.title = title;
    alert.message = message;
    alert.buttons = buttons;
    alert.defaultButton = defaultButton;
    alert.escapeButton = escapeButton;
    alert.identifier = QStringLiteral("updates-alert");
    return alert;
}

} // namespace

// One run of check(manual:): its generation, its cancellation and the request it sent.
struct AppUpdateController::Check {
    // The value of checkGeneration_ when the run began. A difference later means that the run was
    // called off.
    int generation = 0;
    bool manual = false;
    // Shared, because the run still needs to ask whether it was cancelled after the controller has
    // let go of its own pointer.
    std::shared_ptr<common::CancellationSource> cancel = std::make_shared<common::CancellationSource>();
    // Filled in by sendCheck and kept until the answer arrives, which is validated against it.
    AppUpdateRequest request;
};

AppUpdateController::AppUpdateController(std::unique_ptr<AppUpdatePreferences> preferences,
                                         AppUpdateIdentity identity, std::unique_ptr<AppUpdatePosting> client,
                                         QString updateHost, AppUpdateUserInterface* userInterface,
                                         QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), identity_(std::move(identity)),
      client_(std::move(client)), updateHost_(std::move(updateHost)), ui_(userInterface),
      status_(texts::noCheckYet()) {}

// Cancels the check and the events still under way. A coroutine that resumes after the destruction
// finds its QPointer null and stops.
AppUpdateController::~AppUpdateController() {
    silenceRunningWork();
}

QUrl AppUpdateController::privacyURL() const {
    if (updateHost_.isEmpty()) {
        return {};
    }
    return QUrl(QStringLiteral("https://") + updateHost_ + QStringLiteral("/privacy/"));
}

// Decides from its arguments alone, and one match is enough to refuse. It does not look at the
// user's preference, which scheduleLaunchCheck reads separately.
bool AppUpdateController::allowsAutomaticCheck(const QStringList& arguments,
                                               const QStringList& environmentNames, const QString& identifier,
                                               bool foregroundCompanionLaunch) {
    if (identifier.endsWith(QLatin1String(".uitesting")) ||
        identifier.endsWith(QLatin1String(".companionpreview"))) {
        return false;
    }
    // Only the names of the environment variables are looked at, so these count even when their
    // values are empty.
    if (environmentNames.contains(QLatin1String("XCTestConfigurationFilePath")) ||
        environmentNames.contains(QLatin1String("XCTestBundlePath"))) {
        return false;
    }
    for (const QString& argument : arguments) {
        // The first three arguments must match in full, the last two only at their start:
        // "--mcp-x" refuses the check, while "--validate-startup-x" does not. A foreground
        // companion launch lifts the first rule alone.
        if ((!foregroundCompanionLaunch && argument == QLatin1String("--companion-service")) ||
            argument == QLatin1String("--validate-startup") ||
            argument == QLatin1String("--interface-validation") ||
            argument.startsWith(QLatin1String("--companion-validation")) ||
            argument.startsWith(QLatin1String("--mcp-"))) {
            return false;
        }
    }
    return true;
}

bool AppUpdateController::scheduleLaunchCheck(const Launch& launch, bool foregroundCompanionLaunch) {
    // A refused call leaves launchScheduled_ false, so a later call with other facts can still arm
    // the check.
    if (launchScheduled_ || !allowsAutomaticCheck(launch.arguments, launch.environmentNames,
                                                  launch.identifier, foregroundCompanionLaunch)) {
        return false;
    }
    launchScheduled_ = true;
    // A launch with automatic checks off arms nothing, even if they are turned on later.
    launchPending_ = preferences_->automaticChecks();
    if (ui_) {
        ui_->watchForLaunchCheck([self = QPointer<AppUpdateController>(this)] {
            if (self) {
                // Waits for the next turn of the event loop, so the attempt runs after the window
                // event that caused it has been handled. The callback may come when nothing is
                // pending, and attemptLaunchCheck then returns at once.
                QTimer::singleShot(0, self, [self] {
                    if (self) {
                        self->attemptLaunchCheck();
                    }
                });
            }
        });
    }
    // The windows may be ready already, in which case no later event is needed. The result is true
    // even when this attempt starts nothing.
    attemptLaunchCheck();
    return true;
}

// May be called any number of times: launchPending_ stays set while the windows are not ready and
// is cleared on each path that settles the matter.
void AppUpdateController::attemptLaunchCheck() {
    if (!launchPending_) {
        return;
    }
    // Turning automatic checks off before the windows are ready uses up the launch check. Turning
    // them on again does not bring it back.
    if (!preferences_->automaticChecks()) {
        launchPending_ = false;
        return;
    }
    if (!ui_ || !ui_->readyForLaunchCheck()) {
        return; // the next activation, key window or ended sheet tries again
    }
    // Cleared before the call, so the attempt counts even if check returns early because a manual
    // check is running.
    launchPending_ = false;
    check(false);
}

void AppUpdateController::check(bool manual) {
    // Both flags are needed: silenceRunningWork clears checking_ while the consent alert may still
    // be open, and a second run must not start behind it.
    if (checking_ || consentInProgress_) {
        return;
    }
    if (!manual && !preferences_->automaticChecks()) {
        return;
    }
    if (updateHost_.isEmpty()) {
        // A build without an update host checks nothing. Asked, it says so; at launch it leaves the
        // status as it is ("No app check this launch.", which stays true).
        if (manual) {
            setStatus(texts::notConfigured());
            showMessage(texts::notConfigured());
        }
        return;
    }
    auto run = std::make_shared<Check>();
    // Numbers only grow. If run 1 is silenced the counter goes to 2, and the next run is number 3.
    run->generation = ++checkGeneration_;
    run->manual = manual;
    checkCancel_ = run->cancel;
    setChecking(true);
    requestConsent(run);
}

void AppUpdateController::requestConsent(std::shared_ptr<Check> run) {
    // The question is put only while the consent is undecided and there is an interface to show
    // it. Without an interface the run goes on with the consent left undecided.
    if (preferences_->consent() != AppUpdatePreferences::Consent::undecided || consentInProgress_ || !ui_) {
        sendCheck(std::move(run));
        return;
    }
    consentInProgress_ = true;
    // Button 0 shares and button 1 declines. Declining is both the default and the Escape answer,
    // so sharing takes a deliberate choice.
    const platform::Alert alert =
        updateAlert(texts::consentMessage(), texts::consentInformative(identity_.name),
                    QStringList{texts::share(), texts::dontShare()}, /*defaultButton=*/1, /*escapeButton=*/1);
    present(alert, [self = QPointer<AppUpdateController>(this), run](int chosen) {
        if (!self) {
            return;
        }
        // The user may have decided in the pane meanwhile, or the check was called off.
        if (!run->cancel->isCancelled() &&
            self->preferences_->consent() == AppUpdatePreferences::Consent::undecided) {
            self->preferences_->setConsent(chosen == 0 ? AppUpdatePreferences::Consent::share
                                                       : AppUpdatePreferences::Consent::decline);
        }
        // Done for a cancelled run too, or no further check could start. sendCheck is then called
        // in either case, since it is what ends a cancelled run.
        self->consentInProgress_ = false;
        self->sendCheck(run);
    });
}

void AppUpdateController::sendCheck(std::shared_ptr<Check> run) {
    // Tested again because the consent alert may have been open for a while, during which the run
    // can be cancelled or automatic checks turned off.
    if (run->cancel->isCancelled() || (!run->manual && !preferences_->automaticChecks())) {
        endCheck(*run);
        return;
    }
    // Built only now, after the consent is settled, so that the request comes from preferences
    // that include the answer just given.
    run->request = preferences_->request(identity_.product, identity_.version, identity_.build,
                                         AppUpdateRequest::freshRequestID(), platform_);
    setStatus(texts::checking());
    runCheck(QPointer<AppUpdateController>(this), std::move(run));
}

// Static, with the controller as a QPointer and the run as a shared pointer, so the coroutine's
// frame keeps no bare this. After the await, self must be tested before it is used.
QCoro::Task<> AppUpdateController::runCheck(QPointer<AppUpdateController> self, std::shared_ptr<Check> run) {
    if (!self) {
        co_return;
    }
    QByteArray body;
    std::exception_ptr failure;
    try {
        QCoro::Task<QByteArray> exchange = self->client_->post(run->request, false, run->cancel->token());
        body = co_await exchange;
    } catch (const AppUpdateCancelled&) {
        // Marks the run as cancelled, so a cancellation that began elsewhere also takes the silent
        // branch below instead of being reported as a failure.
        run->cancel->cancel();
    } catch (...) { // the check's task: any failure ends as the failed check, its reason kept
        // Only stored here: whether the controller still exists and the run is still current has
        // to be settled before anything is reported.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (run->cancel->isCancelled() || run->generation != self->checkGeneration_) {
        self->endCheck(*run); // a called-off check reports nothing
    } else if (failure) {
        self->failCheck(*run, userMessage(failure));
    } else {
        self->finishCheck(*run, body);
    }
}

void AppUpdateController::finishCheck(const Check& run, const QByteArray& body) {
    AppUpdateResponse response;
    try {
        response = AppUpdateResponse::fromJson(body);
        // The answer must fit the request this run sent and the configured host. Nothing is
        // published before this passes.
        response.validate(run.request, updateHost_);
    } catch (const AppUpdateFailure& failure) {
        failCheck(run, userMessage(failure));
        return;
    } catch (const AppUpdateDecodingError& failure) {
        failCheck(run, userMessage(failure));
        return;
    }
    failureReason_.reset();
    const AppUpdateRelease& release = response.release;
    // Tested before the version, so a release that this system cannot run is not offered for
    // download.
    if (!release.supports(platform_.systemVersion())) {
        setAvailable(std::nullopt);
        setStatus(texts::needsNewerSystem(release.minimumMacos));
        // Only a manual check answers with an alert here; a launch check changes the status line
        // quietly. A newer release, in contrast, is offered after either kind.
        if (run.manual) {
            showMessage(status_);
        }
    } else if (release.newer(identity_.version, identity_.build)) {
        setAvailable(release);
        setStatus(texts::available(identity_.name, release.version, release.build));
        offerDownload(release);
    } else {
        setAvailable(std::nullopt);
        setStatus(texts::upToDate(identity_.name, identity_.version, identity_.build));
        if (run.manual) {
            showMessage(status_);
        }
    }
    endCheck(run);
}

// Leaves available_ alone, so a release found by an earlier check stays published after a failed
// one.
void AppUpdateController::failCheck(const Check& run, QString reason) {
    if (!run.cancel->isCancelled() && run.generation == checkGeneration_) {
        failureReason_ = std::move(reason);
        setStatus(texts::checkFailed());
        if (run.manual) {
            showMessage(status_);
        }
    }
    endCheck(run);
}

void AppUpdateController::endCheck(const Check& run) {
    // A run that was called off must not clear the flag of its successor. If run 1 ends late while
    // run 3 is current, 1 differs from 3 and checking_ stays true.
    if (run.generation == checkGeneration_) {
        setChecking(false);
    }
}

void AppUpdateController::silenceRunningWork() {
    // Raised before anything is cancelled, so a run that resumes during cancel is already out of
    // date.
    ++checkGeneration_;
    if (checkCancel_) {
        checkCancel_->cancel();
        checkCancel_.reset();
    }
    // The map is emptied before the loop because a cancelled postEvent erases its key from
    // eventTasks_, which could otherwise invalidate the iterator in use.
    auto events = std::exchange(eventTasks_, {});
    for (auto& [key, cancel] : events) {
        cancel->cancel();
    }
    // The silenced run can no longer do this itself, since its number does not match any more.
    setChecking(false);
}

void AppUpdateController::setSharing(bool share) {
    // Comes before the new choice is stored. A consent alert still open then finds its run
    // cancelled and does not overwrite that choice.
    silenceRunningWork();
    preferences_->setConsent(share ? AppUpdatePreferences::Consent::share
                                   : AppUpdatePreferences::Consent::decline);
    // Both texts speak of the checks to come; a build without an update host makes none.
    if (!updateHost_.isEmpty()) {
        setStatus(share ? texts::sharingOn() : texts::sharingOff());
    }
}

void AppUpdateController::resetInstallationID() {
    // Called off first, so that a check sent before the reset cannot replace the status set below.
    silenceRunningWork();
    preferences_->resetInstallationID();
    setStatus(texts::idReset());
}

void AppUpdateController::download(const AppUpdateRelease& release) {
    try {
        // Validated again because this is a public entry point, and the release given may not be
        // one that finishCheck has just accepted.
        release.validate(identity_.product, updateHost_);
    } catch (const AppUpdateFailure&) {
        return; // a release that no longer passes is ignored without a word
    } catch (const AppUpdateDecodingError&) {
        return; // a release that no longer passes is ignored without a word
    }
    AppUpdateRequest request = preferences_->request(identity_.product, identity_.version, identity_.build,
                                                     AppUpdateRequest::freshRequestID(), platform_);
    // Turns the ordinary request into an event that names the release chosen, while the request's
    // other version and build remain those of the running program.
    request.event = QString::fromLatin1(AppUpdateRequest::downloadRequested);
    request.releaseVersion = release.version;
    request.releaseBuild = release.build;
    const QUuid key = QUuid::createUuid();
    auto cancel = std::make_shared<common::CancellationSource>();
    // Registered before postEvent starts. A QCoro task runs at once up to its first suspension, so
    // it could finish and erase its key before a later emplace, which would leave the entry
    // behind.
    eventTasks_.emplace(key, cancel);
    postEvent(QPointer<AppUpdateController>(this), std::move(request), key, cancel->token());
    if (ui_) {
        // Does not wait for the event, so a failed or slow report cannot hold up the download.
        // Strict mode rejects a malformed address instead of repairing it.
        ui_->openURL(QUrl(release.dmgURL, QUrl::StrictMode));
    }
}

QCoro::Task<> AppUpdateController::postEvent(QPointer<AppUpdateController> self, AppUpdateRequest request,
                                             QUuid key, common::CancellationToken cancel) {
    if (!self || cancel.isCancelled()) {
        co_return;
    }
    try {
        QCoro::Task<QByteArray> exchange = self->client_->post(std::move(request), true, cancel);
        co_await exchange;
    } catch (const std::exception&) {
        // Whether the event arrived is never reported.
    }
    if (self) {
        // After silenceRunningWork has emptied the map the key is gone, and erasing it does
        // nothing.
        self->eventTasks_.erase(key);
    }
}

void AppUpdateController::showSettings() {
    if (ui_) {
        ui_->showSettings();
    }
}

void AppUpdateController::openPrivacyPage() {
    if (ui_ && !privacyURL().isEmpty()) {
        ui_->openURL(privacyURL());
    }
}

void AppUpdateController::offerDownload(const AppUpdateRelease& release) {
    if (!ui_) {
        return;
    }
    const platform::Alert alert = updateAlert(
        texts::offerMessage(identity_.name),
        texts::offerInformative(release.version, release.build, identity_.version, identity_.build),
        QStringList{texts::downloadRelease(), texts::later()}, /*defaultButton=*/0, /*escapeButton=*/1);
    // The release is captured by value, because available_ may have changed by the time the alert
    // is answered.
    present(alert, [self = QPointer<AppUpdateController>(this), release](int chosen) {
        if (self && chosen == 0) {
            self->download(release);
        }
    });
}

void AppUpdateController::present(const platform::Alert& alert, std::function<void(int)> answered) {
    // Uses ui_ without a test, so callers must have made sure that it is set. The Escape index is
    // read now, as the callback does not keep the alert.
    const int escape = alert.escapeIndex();
    ui_->prompts().alert(ui_->alertWindow(), alert, [escape, answered = std::move(answered)](int chosen) {
        // An alert ended without a button answers as Escape does.
        answered(chosen == platform::Alert::dismissed ? escape : chosen);
    });
}

void AppUpdateController::showMessage(const QString& text) {
    if (ui_) {
        present(updateAlert(text, QString(), QStringList{texts::ok()}, 0, 0), [](int) {});
    }
}

// Like the two setters below, signals only a real change, and stores the value first so that slots
// reading it back see the new one.
void AppUpdateController::setChecking(bool checking) {
    if (checking_ != checking) {
        checking_ = checking;
        emit checkingChanged(checking);
    }
}

void AppUpdateController::setStatus(const QString& status) {
    if (status_ != status) {
        status_ = status;
        emit statusChanged(status);
    }
}

void AppUpdateController::setAvailable(std::optional<AppUpdateRelease> release) {
    if (available_ != release) {
        available_ = std::move(release);
        emit availableChanged();
    }
}
