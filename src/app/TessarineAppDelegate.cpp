/*
 * Runs launch, quit, reopen and signal endings as steps that call out through optional functions;
 * an empty one skips its step. A quit request passes the editor check and then the workspace's
 * close, whose result comes back later through terminateReply. A signal takes its own path, asks
 * for no consent and ends in one terminateRequested.
 */
#include "app/TessarineAppDelegate.h"

#include <QTimer>

TessarineAppDelegate::TessarineAppDelegate(Seams seams, QObject* parent)
    : QObject(parent), seams_(std::move(seams)) {}

void TessarineAppDelegate::setWorkspace(QObject* owner, PrepareToQuit prepareToQuit) {
    workspaceOwner_ = owner;
    prepareToQuit_ = std::move(prepareToQuit);
}

void TessarineAppDelegate::applicationDidFinishLaunching() {
    if (seams_.startReceiving) {
        seams_.startReceiving();
    }
    // On a later turn, once the launch has settled: the main window unless one is showing, then the
    // launch-time update check in any case.
    QTimer::singleShot(0, this, [this] {
        // Without anyWindowVisible nothing counts as visible, so the main window is shown.
        const bool visible = seams_.anyWindowVisible && seams_.anyWindowVisible();
        if (!visible && seams_.showMainWindow) {
            seams_.showMainWindow();
        }
        if (seams_.scheduleLaunchCheck) {
            seams_.scheduleLaunchCheck();
        }
    });
}

TessarineAppDelegate::TerminateReply TessarineAppDelegate::applicationShouldTerminate() {
    if (preparingToQuit_) {
        return TerminateReply::later; // the running quit gives the one reply
    }
    if (seams_.editorAllowsQuit && !seams_.editorAllowsQuit()) {
        return TerminateReply::cancel;
    }
    if (workspaceOwner_.isNull() || !prepareToQuit_) {
        return TerminateReply::now; // the main window never opened a session
    }
    // Set before the timer, so a second request in the meantime gets `later` and starts no second
    // close.
    preparingToQuit_ = true;
    // The delay lets the caller receive `later` before any terminateReply, even when the close
    // finishes at once.
    QTimer::singleShot(0, this, [this] {
        // The owner may be destroyed before this turn; its close is then not called and the quit
        // may proceed.
        if (workspaceOwner_.isNull()) {
            preparingToQuit_ = false;
            emit terminateReply(true);
            return;
        }
        QCoro::connect(prepareToQuit_(), this, [this](bool mayQuit) {
            preparingToQuit_ = false;
            emit terminateReply(mayQuit);
        });
    });
    return TerminateReply::later;
}

void TessarineAppDelegate::applicationWillTerminate() {
    if (seams_.stopReceiving) {
        seams_.stopReceiving();
    }
}

bool TessarineAppDelegate::applicationShouldHandleReopen() {
    if (seams_.showMainWindow) {
        seams_.showMainWindow();
    }
    return false;
}

void TessarineAppDelegate::quitForSignal(int waitMs) {
    if (signalQuitRunning_) {
        endForSignal();
        return;
    }
    signalQuitRunning_ = true;
    signalStatus_ = seams_.keepForSignal ? seams_.keepForSignal() : 0;
    if (!seams_.finishForSignal) {
        endForSignal();
        return;
    }
    QTimer::singleShot(waitMs, this, &TessarineAppDelegate::endForSignal);
    QCoro::connect(seams_.finishForSignal(), this, [this] { endForSignal(); });
}

void TessarineAppDelegate::endForSignal() {
    // The timer, the finished task and a second signal can each arrive here; the first one sends
    // the status.
    if (signalEnded_) {
        return;
    }
    signalEnded_ = true;
    emit terminateRequested(signalStatus_);
}
