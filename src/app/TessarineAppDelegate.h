#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <qcoro/qcorotask.h>

// The application's launch, quit, reopen and termination steps. Quitting is refused while a disk
// editor is open or opening, and otherwise waits for the session's close, which may still refuse;
// a termination signal cannot be refused: it keeps the recovery copies at once, gives the rest of
// the ending (the profile save) a bounded time, and ends the program in any case.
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
        // A termination signal's recovery copies, written before it returns whatever the
        // application is doing; answers the exit status.
        std::function<int()> keepForSignal;
        // The rest of a signal's ending (the profile save); it may never finish.
        std::function<QCoro::Task<>()> finishForSignal;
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

    // A termination signal: keeps the recovery copies at once, then waits for the rest of the
    // ending at most `waitMs` and asks to end. A second signal ends the wait (the copies are
    // already written by then).
    void quitForSignal(int waitMs);

  signals:
    // The late answer to a quit request.
    void terminateReply(bool terminate);
    // The program must end now (after a signal), with this exit status.
    void terminateRequested(int status);

  private:
    void endForSignal();

    Seams seams_;
    QPointer<QObject> workspaceOwner_;
    PrepareToQuit prepareToQuit_;
    bool preparingToQuit_ = false;
    bool signalQuitRunning_ = false;
    bool signalEnded_ = false;
    int signalStatus_ = 0;
};
