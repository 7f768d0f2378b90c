#include "app/TessarineApp.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "Companion/Integration/CompanionApplication.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/SerialPortWatcher.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "Drivers/UserDefaults.h"
#include "app/MainWindowPanels.h"
#include "app/QuitRefusal.h"
#include "app/SingleInstance.h"
#include "app/TessarineCommands.h"
#include "app/TessarineMainView.h"
#include "app/TessarineMainWindow.h"
#include "editor/DiskImageEditorModel.h"
#include "editor/DiskImageEditorStore.h"
#include "profiles/TessarineWorkspaceModel.h"
#include "ui/Companion/CompanionEditorWindows.h"
#include "ui/Companion/DocumentCompanionSession.h"
#include "ui/Companion/IntegratedMainWindowCompanion.h"
#include "ui/Companion/SessionWindowPrompts.h"
#include "ui/Editor/DiskImageEditorCoordinator.h"
#include "ui/Editor/DiskImageEditorWindow.h" // completes the coordinator's window pointer
#include "ui/Kit/Appearance.h"
#include "ui/Kit/DialogPrompts.h"
#include "ui/Kit/SettingsBinders.h"
#include "ui/Kit/WindowIdentifiers.h"
#include "ui/Library/LibraryWindows.h"
#include "ui/Settings/AppUpdatesPrivacyView.h"
#include "ui/Settings/TessarineSettingsView.h"
#include "ui/Updates/ApplicationUpdateController.h"
#include "ui/Windows/AboutTexts.h"
#include "ui/Windows/CreditsAndNoticesSheet.h" // completes the About view header
#include "ui/Windows/TessarineAboutView.h"
#include "ui/Windows/TessarineHelp.h"
#include "ui/Windows/TessarineReleaseHistoryView.h"
#include "updates/AppUpdateController.h"

#ifndef TESSARINE_FEEDBACK_HOST
#define TESSARINE_FEEDBACK_HOST ""
#endif

namespace {

// After a termination signal's recovery copies are written: how long the rest of the ending (the
// profile save) may take, and when the process ends even if something on the way out (a peer, a
// worker) does not answer.
constexpr int signalWaitMs = 5000;
constexpr auto signalExitDeadline = std::chrono::seconds(9);

// Ends the process with `status` once `deadline` has passed, unless it ended before.
void endProcessAfter(std::chrono::seconds deadline, int status) {
    std::thread([deadline, status] {
        std::this_thread::sleep_for(deadline);
        std::fflush(stderr);
        ::_exit(status);
    }).detach();
}

} // namespace

TessarineApp::TessarineApp(QApplication& application, EngineEnvironment::Services engineServices,
                           QObject* parent)
    : QObject(parent), application_(application), engine_(std::move(engineServices)),
      defaults_(engine_.userDefaults()), context_(std::make_shared<DialogPrompts>(), defaults_, registry_) {
    application_.setQuitOnLastWindowClosed(false);
    appearance_ = std::make_unique<AppearanceController>(application_, defaults_);
    // Every window, including those made later, takes the stored text size.
    bindApplicationTextScale(defaults_);

    // The companion integration: sessions register with it, disks arrive through it, the disk
    // editor opens for a served drive through it, and its notices and status show in the main window.
    companionPrompts_ = std::make_unique<SessionWindowPrompts>(context_.sharedPrompts());
    companion_ = std::make_unique<TessarineCompanion>(TessarineCompanion::Services::standard(
        DocumentCompanionSession::factory(), {}, companionPrompts_.get()));
    editors_ = std::make_unique<DiskImageEditorCoordinator>(context_);
    editorBridge_ = installEditorWindows(*companion_, *editors_, context_);
    companionRegistration_ = std::make_unique<CompanionSessionRegistration>(*companion_);
    library_ = installLibraryWindow(*companion_, context_, engine_.scheduler,
                                    CompanionApplication::ownShortVersion());
    mainWindowCompanion_ = std::make_unique<IntegratedMainWindowCompanion>(
        *companion_, [this](TessarineSession& session, int drive) { library_->showLibrary(session, drive); });

    TessarineWorkspaceModel::Services services;
    services.registration = companionRegistration_.get();
    services.makeDocument = [this] {
        return std::make_unique<TessarineDocument>(engine_.hostEnvironment(), engine_.serialPorts,
                                                   TessarineDocument::ConnectionType::serial);
    };
    services.unappliedEdits = [this] {
        std::vector<TessarineWorkspaceModel::UnappliedEdits> edits;
        DiskImageEditorModel* editor = editors_->editor();
        if (editor && editor->session() && editor->changed()) {
            edits.push_back({editor->session()->drive,
                             editor->sourceURL() ? editor->sourceURL()->toLocalFile() : editor->name(),
                             editor->contents().bytes});
        }
        return edits;
    };
    services.openFolder = [this](const QString& folder) {
        platform::openOrExplain(context_.prompts(), QApplication::activeWindow(),
                                QUrl::fromLocalFile(folder));
    };
    services.editorLeftovers = [](const std::function<bool(const QString&)>& keep) {
        DiskImageEditorStore::offerLeftovers(keep);
    };
    services.log = [this](const QString& line) { engine_.console.writeLine(line.toStdString()); };
    workspace_ = std::make_unique<TessarineWorkspaceModel>(services);
    // The guest's writes are journaled beside the Recovery folder; a journal that stops says so in
    // the window.
    if (engine_.driveJournals()) {
        engine_.driveJournals()->setFolder(QFile::encodeName(workspace_->journalFolder()).toStdString());
        workspace_->watchJournals(engine_.driveJournals());
    }

    // The update service: one controller for the launch check, the two menu commands and the pane.
    const QString version = QCoreApplication::applicationVersion();
    // The same build number as the About window's.
    updates_ = makeApplicationUpdateController(
        defaults_, context_,
        AppUpdateIdentity::from(QString::fromLatin1(AppUpdateIdentity::ownIdentifier),
                                version.isEmpty() ? std::nullopt : std::optional<QString>(version),
                                aboutTexts::buildNumber()),
        this);

    TessarineAppDelegate::Seams seams;
    seams.startReceiving = [this] { companion_->startReceiving(); };
    seams.stopReceiving = [this] { companion_->stopReceiving(); };
    seams.editorAllowsQuit = [this] { return editors_->prepareToQuit(); };
    seams.scheduleLaunchCheck = [this] {
        updates_->scheduleLaunchCheck({QCoreApplication::arguments(),
                                       QProcessEnvironment::systemEnvironment().keys(),
                                       QString::fromLatin1(AppUpdateIdentity::ownIdentifier)},
                                      false);
    };
    seams.anyWindowVisible = [this] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) {
                return true;
            }
        }
        return false;
    };
    seams.showMainWindow = [this] { registry_.open(windowId::main); };
    seams.keepForSignal = [this] { return keepForSignal(); };
    seams.finishForSignal = [this] { return finishForSignal(); };
    delegate_ = std::make_unique<TessarineAppDelegate>(seams);
    connect(delegate_.get(), &TessarineAppDelegate::terminateReply, this, [this](bool mayTerminate) {
        if (mayTerminate) {
            terminate();
        } else if (workspace_->keepFailure()) {
            QCoro::connect(offerWaysOutOfRefusedQuit(), this, [] {});
        }
    });
    connect(delegate_.get(), &TessarineAppDelegate::terminateRequested, this, &TessarineApp::terminate);

    TessarineCommands::Actions actions;
    actions.openWindow = [this](const QString& id) { registry_.open(id); };
    actions.showProfiles = [this] { showProfiles(); };
    actions.closeKeyWindow = [this] {
        QWidget* window = QApplication::activeWindow();
        // The menus live in the main window: with no shown window active (no window manager gave
        // one the focus, or the focus stayed with a closed popup) the command closes the window it
        // was chosen from.
        if (!window || !window->isVisible() || window->windowType() == Qt::Popup) {
            window = mainWindow_ && mainWindow_->isVisible() ? mainWindow_.data() : nullptr;
        }
        if (window) {
            window->close();
        }
    };
    actions.checkForUpdates = [this] { updates_->check(true); };
    actions.updatesOffered = !updates_->updateHost().isEmpty();
    actions.showUpdatesPrivacy = [this] { updates_->showSettings(); };
    actions.showSettings = [this] { registry_.open(windowId::settings); };
    actions.quit = [this] { requestQuit(); };
    actions.showHelp = [this] { registry_.open(windowId::help); };
    actions.revealReceivedDisks = [this] { companion_->revealReceivedDisks(); };
    actions.showRecovery = [this] { QCoro::connect(workspace_->showRecovery(), this, [] {}); };
    actions.feedbackHost = QStringLiteral(TESSARINE_FEEDBACK_HOST);
    actions.openUrl = [this](const QString& url) {
        platform::openOrExplain(context_.prompts(), QApplication::activeWindow(), QUrl(url));
    };
    commands_ = std::make_unique<TessarineCommands>(actions, *defaults_);

    registry_.add(windowId::main, [this] { return makeMainWindow(); });
    registry_.setAnchor(windowId::main);
    registry_.add(windowId::about, [this] { return makeAboutWindow(context_); });
    registry_.add(windowId::releaseHistory, [this] { return makeReleaseHistoryWindow(context_); });
    registry_.add(windowId::help, [this] { return makeHelpWindow(context_); });
    registry_.add(windowId::settings, [this] {
        SettingsPanes panes;
        panes.updatesAndPrivacy = [this] { return makeAppUpdatesPrivacyView(updates_); };
        panes.printerPreferences = makePrinterPreferencesPane(context_, engine_.documentsFolder());
        return makeSettingsWindow(defaults_, panes,
                                  midiOutputNamesOf([this] { return engine_.makeMIDIBackend(); }));
    });
    // A preferences file that did not read whole was copied before its first rewrite: said once.
    connect(defaults_.get(), &UserDefaults::unreadableFileKept, this, [this](const QString& copy) {
        platform::Alert alert;
        alert.title = QStringLiteral("Some settings could not be read");
        alert.message = QStringLiteral("Parts of %1 could not be read. Its original contents were kept in %2 "
                                       "before your change was saved.")
                            .arg(QFileInfo(defaults_->filePath()).fileName(), copy);
        alert.style = platform::Alert::Style::warning;
        context_.prompts().alert(QApplication::activeWindow(), alert, [](int) {});
    });
    connect(&application_, &QApplication::lastWindowClosed, this, &TessarineApp::lastWindowClosed);
    connect(&quitSignals_, &QuitSignals::received, this, [this](int) {
        // A signal cannot be refused: the copies are kept at once, and the program ends within a
        // few seconds in any case.
        delegate_->quitForSignal(signalWaitMs);
    });
}

TessarineApp::~TessarineApp() {
    delete mainWindow_;
}

int TessarineApp::run() {
    if (!start()) {
        return startStatus_;
    }
    return application_.exec();
}

bool TessarineApp::start() {
    singleInstance_ =
        std::make_unique<SingleInstance>(workspace_->profilesFolder(), SingleInstance::runtimeFolder());
    switch (singleInstance_->claim()) {
    case SingleInstance::Role::secondary:
        startStatus_ = 0; // the running program shows its window
        return false;
    case SingleInstance::Role::unavailable:
        std::fprintf(stderr, "Tessarine is already running with these profiles but does not answer.\n");
        startStatus_ = 1;
        return false;
    case SingleInstance::Role::primary:
        break;
    }
    connect(singleInstance_.get(), &SingleInstance::activationRequested, this,
            [this] { delegate_->applicationShouldHandleReopen(); });
    // A quit asked for from now on keeps the session's changes as the window's close would.
    delegate_->setWorkspace(workspace_.get(), [this] { return workspace_->prepareToQuit(); });
    // The profiles load, and the active profile's disks with them, on the file pool while the
    // window is being built: the guest is served once its drives are in place, not once the window
    // has been drawn.
    QCoro::connect(workspace_->start(), this, [] {});
    delegate_->applicationDidFinishLaunching();
    return true;
}

QWidget* TessarineApp::makeMainWindow() {
    auto* window = new TessarineMainWindow([this]() { return closeMainWindow(); });
    commands_->install(*window->menuBar());
    auto* view = new TessarineMainView(context_, *workspace_, *delegate_, engine_.serialPorts,
                                       makeMainWindowPanels(context_), mainWindowCompanion_.get());
    window->setCentralWidget(view);
    mainWindow_ = window;
    mainView_ = view;
    return window;
}

void TessarineApp::showProfiles() {
    registry_.open(windowId::main);
    if (mainView_) {
        mainView_->setShowingProfiles(true);
    }
}

void TessarineApp::requestQuit() {
    switch (delegate_->applicationShouldTerminate()) {
    case TessarineAppDelegate::TerminateReply::now:
        terminate();
        break;
    case TessarineAppDelegate::TerminateReply::later:
    case TessarineAppDelegate::TerminateReply::cancel:
        break;
    }
}

int TessarineApp::keepForSignal() {
    const TessarineWorkspaceModel::Ending ending = workspace_->closeForSignal();
    for (const QString& failure : ending.failures) {
        std::fprintf(stderr, "Tessarine: recovery copies could not be written to %s\n", qPrintable(failure));
    }
    if (ending.usedFallback) {
        std::fprintf(stderr, "Tessarine: recovery copies were kept in %s instead of %s\n",
                     qPrintable(ending.folder), qPrintable(workspace_->recoveryFolder()));
    }
    const int status = ending.lost ? 1 : 0;
    if (ending.lost) {
        std::fprintf(stderr,
                     "Tessarine: the guest's disk changes could not be kept anywhere; they are lost.\n");
    }
    std::fflush(stderr);
    // The copies are on disk: nothing on the way out may hold the process much longer.
    endProcessAfter(signalExitDeadline, status);
    return status;
}

QCoro::Task<bool> TessarineApp::closeMainWindow() {
    const bool closed = co_await workspace_->closeWindow();
    // Closing the main window ends the program: a refusal for want of a recovery folder offers
    // the same ways out as a quit.
    if (!closed && workspace_->keepFailure()) {
        QCoro::connect(offerWaysOutOfRefusedQuit(), this, [] {});
    }
    co_return closed;
}

QCoro::Task<> TessarineApp::offerWaysOutOfRefusedQuit() {
    if (offeringWaysOut_) {
        co_return; // the alert is up already
    }
    offeringWaysOut_ = true;
    co_await askWaysOutOfRefusedQuit();
    offeringWaysOut_ = false;
}

QCoro::Task<> TessarineApp::askWaysOutOfRefusedQuit() {
    platform::Prompts& prompts = context_.prompts();
    while (const std::optional<TessarineWorkspaceModel::KeepFailure> failure = workspace_->keepFailure()) {
        const int answer =
            co_await prompts.ask(mainWindow_, quitRefusal::refusal(failure->folder, failure->reason));
        TessarineWorkspaceModel::Keeping keeping;
        if (answer == quitRefusal::chooseFolder) {
            const QStringList chosen =
                co_await prompts.choosePaths(mainWindow_, quitRefusal::folderChooser());
            if (chosen.isEmpty()) {
                co_return;
            }
            keeping = {TessarineWorkspaceModel::Keeping::Kind::chosenFolder, chosen.first()};
        } else if (answer == quitRefusal::quitWithoutKeeping) {
            if (co_await prompts.ask(mainWindow_, quitRefusal::discardConfirmation()) !=
                quitRefusal::confirmQuit) {
                co_return;
            }
            keeping.kind = TessarineWorkspaceModel::Keeping::Kind::nothing;
        } else {
            co_return;
        }
        if (co_await workspace_->closeWindow(keeping)) {
            terminate();
            co_return;
        }
        // Refused again: a folder that failed too is offered again; any other refusal shows in
        // the window.
    }
}

QCoro::Task<> TessarineApp::finishForSignal() {
    std::optional<QString> failure = co_await workspace_->saveForEnding();
    if (failure) {
        std::fprintf(stderr, "Tessarine: the profile could not be saved: %s\n", qPrintable(*failure));
    }
}

void TessarineApp::lastWindowClosed() {
    // No Dock here: once the main window closed (its session closed first) and nothing else of the
    // application is open, the program ends.
    if (!mainWindow_ || !mainWindow_->isVisible()) {
        terminate();
    }
}

void TessarineApp::endPrintJobs() {
    for (const auto& [id, cached] : workspace_->sessions()) {
        if (!cached.document) {
            continue;
        }
        const TessarineDocument::EndedPrintJobs ended = cached.document->endPrintJobsForEnding();
        if (ended.deliveredBytes > 0) {
            std::fprintf(stderr,
                         "Tessarine: the guest's unfinished print job (%zu bytes) was ended at quit and "
                         "handed to the printer output.\n",
                         ended.deliveredBytes);
        }
        if (ended.droppedBytes > 0) {
            std::fprintf(stderr,
                         "Tessarine: the guest's unfinished print job (%zu bytes) was dropped at quit: "
                         "no printer output is chosen.\n",
                         ended.droppedBytes);
        }
    }
}

void TessarineApp::terminate(int status) {
    if (terminating_) {
        return;
    }
    terminating_ = true;
    // The background work's deadline counts from here: the whole end stays within a few seconds.
    backgroundWork_.begin(status);
    // Bytes the guest printed without ending the job are a job too: the end of the program delivers
    // them like a flush (the saves finish before the process ends, see EngineEnvironment).
    endPrintJobs();
    delegate_->applicationWillTerminate();
    application_.exit(status);
}
