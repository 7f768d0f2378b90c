#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "Drivers/EngineEnvironment.h"
#include "app/QuitSignals.h"
#include "app/TessarineAppDelegate.h"
#include "app/TessarineMainView.h"
#include "app/TessarineMainWindow.h"
#include "platform/BackgroundWorkEnding.h"
#include "ui/Kit/ViewContext.h"
#include "ui/Kit/WindowRegistry.h"

class AppearanceController;
class CompanionEditorBridge;
class CompanionSessionRegistration;
class DiskImageEditorCoordinator;
class IntegratedMainWindowCompanion;
class LibraryWindowController;
class QApplication;
class SessionWindowPrompts;
class TessarineCompanion;
class SingleInstance;
class TessarineCommands;
class TessarineWorkspaceModel;
class UserDefaults;

// The application: one workspace model for the process, the delegate, the menus, the window
// registry (the main window first), the termination signals and the single-instance check.
// Closing the main window closes the session and, when no other window of the application is
// open, ends the program; launching again restores the saved session.
class AppUpdateController;

class TessarineApp final : public QObject {
    Q_OBJECT
  public:
    // Every host and view of the program gets its services from `services` (the desktop's,
    // EngineEnvironment::desktop(), in the program; tests give their own).
    TessarineApp(QApplication& application, EngineEnvironment::Services services, QObject* parent = nullptr);
    ~TessarineApp() override;

    // Claims the session (or hands over to the running program), opens the main window and runs
    // the event loop. Returns the exit status.
    int run();
    // The launch without the event loop: claims the session and starts the launch steps. Returns
    // false when another program runs these profiles (it was asked to show its window).
    bool start();

    TessarineWorkspaceModel& workspace() { return *workspace_; }
    WindowRegistry& windows() { return registry_; }
    const ViewContext& context() const { return context_; }
    TessarineAppDelegate& delegate() { return *delegate_; }
    TessarineCommands& commands() { return *commands_; }
    TessarineMainWindow* mainWindow() const { return mainWindow_; }
    TessarineMainView* mainView() const { return mainView_; }
    TessarineCompanion& companion() { return *companion_; }
    DiskImageEditorCoordinator& editors() { return *editors_; }

    // A quit request, as the menu's "Quit Tessarine" makes it.
    void requestQuit();

  private:
    QWidget* makeMainWindow();
    void showProfiles();
    // A termination signal's recovery copies (written before it returns); answers the exit status.
    int keepForSignal();
    QCoro::Task<> finishForSignal();
    // A quit refused because the recovery copies could not be written: asks whether to keep them
    // in another folder or to quit without them, and quits when that works.
    QCoro::Task<> offerWaysOutOfRefusedQuit();
    QCoro::Task<> askWaysOutOfRefusedQuit();
    // The main window's close: the session's close, with the ways out above when it is refused.
    QCoro::Task<bool> closeMainWindow();
    void lastWindowClosed();
    // Ends and delivers the guest's print jobs in progress, and says so on standard error.
    void endPrintJobs();
    void terminate(int status = 0);

    QApplication& application_;
    // Held first, so it goes last: once everything else is gone, it drains the work pools within
    // the quit's deadline.
    platform::BackgroundWorkEnding backgroundWork_;
    EngineEnvironment engine_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<AppearanceController> appearance_;
    // The companion integration outlives the workspace and the windows that register with it.
    std::unique_ptr<SessionWindowPrompts> companionPrompts_;
    std::unique_ptr<TessarineCompanion> companion_;
    std::unique_ptr<DiskImageEditorCoordinator> editors_;
    std::shared_ptr<CompanionEditorBridge> editorBridge_;
    std::unique_ptr<CompanionSessionRegistration> companionRegistration_;
    std::unique_ptr<IntegratedMainWindowCompanion> mainWindowCompanion_;
    std::unique_ptr<TessarineWorkspaceModel> workspace_;
    WindowRegistry registry_;
    // What every window is given: the dialog prompts, the defaults and the registry above.
    ViewContext context_;
    // The one software library window, opened from the drives panel and the System view.
    std::unique_ptr<LibraryWindowController> library_;
    std::unique_ptr<TessarineAppDelegate> delegate_;
    AppUpdateController* updates_ = nullptr; // the one update controller, owned by this object
    std::unique_ptr<TessarineCommands> commands_;
    QuitSignals quitSignals_;
    std::unique_ptr<SingleInstance> singleInstance_;
    QPointer<TessarineMainWindow> mainWindow_;
    QPointer<TessarineMainView> mainView_;
    bool terminating_ = false;
    bool offeringWaysOut_ = false;
    int startStatus_ = 0;
};
