#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

// The application's launch, quit, reopen and termination steps. Quitting is refused while a disk
// editor is open or opening, and otherwise waits for the session's close, which may still refuse;
// a termination signal cannot be refused: it stops a guest's half-sent request, closes the session
// (recovery copies of changed disks included) and ends the program in any case.
class TessarineAppDelegate final : public QObject {
    Q_OBJECT
  public:
    // What later parts of the application plug in; each may be left empty.
    struct Seams {
        // The companion's disk-transfer endpoint.
        std::function<void()> startReceiving;
        std::function<void()> stopReceiving;
        // Arms the one launch-time update check.
        std::function<void()> scheduleLaunchCheck;
        // The disk editor's consent to quit: false while an editor is open or opening (it then
        // shows its own alert).
        std::function<bool()> editorAllowsQuit;
        // Whether any window of the application is visible.
        std::function<bool()> anyWindowVisible;
        // Opens or brings forward the main window ("Show Tessarine").
        std::function<void()> showMainWindow;
        // Stops the session's transports when the guest is inside a request (ends its half-sent
        // frame, so the session may close).
        std::function<void()> stopTransportsIfGuestMidRequest;
    };

    // The session owner's close for quitting; answers whether the program may end.
    using PrepareToQuit = std::function<QCoro::Task<bool>()>;

    enum class TerminateReply { cancel, now, later };

    explicit TessarineAppDelegate(Seams seams, QObject* parent = nullptr);

    // Stored by the main window when it first shows; held weakly through `owner`.
    void setWorkspace(QObject* owner, PrepareToQuit prepareToQuit);
    bool hasWorkspace() const { return !workspaceOwner_.isNull(); }
    bool isPreparingToQuit() const { return preparingToQuit_; }

    void applicationDidFinishLaunching();
    // A quit request. `later` is followed by exactly one terminateReply().
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    // Shows the main window; the answer is always false.
    bool applicationShouldHandleReopen();

    // A termination signal: closes the session as well as it can, then asks to end. Tries the
    // close up to `attempts` times, `retryDelayMs` apart.
    void quitForSignal(int attempts = 3, int retryDelayMs = 500);

  signals:
    // The late answer to a quit request.
    void terminateReply(bool terminate);
    // The program must end now (after a signal).
    void terminateRequested();

  private:
    void signalCloseAttempt(int attemptsLeft, int retryDelayMs);

    Seams seams_;
    QPointer<QObject> workspaceOwner_;
    PrepareToQuit prepareToQuit_;
    bool preparingToQuit_ = false;
    bool signalQuitRunning_ = false;
};
