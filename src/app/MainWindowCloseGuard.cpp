/*
 * Refuses each close request on the spot, then lets the session's close, run from a zero timer,
 * decide whether closeApproved() follows.
 */
#include "app/MainWindowCloseGuard.h"

#include <QPointer>
#include <QTimer>

MainWindowCloseGuard::MainWindowCloseGuard(CloseSession closeSession, QObject* parent)
    : QObject(parent), closeSession_(std::move(closeSession)) {}

bool MainWindowCloseGuard::windowShouldClose() {
    if (closing_) {
        return false;
    }
    closing_ = true;
    QTimer::singleShot(0, this, [this] {
        // With no session close set, nothing can object, so the close is approved.
        if (!closeSession_) {
            closing_ = false;
            emit closeApproved();
            return;
        }
        QCoro::connect(closeSession_(), this, [this](bool mayClose) {
            // Cleared before the signal, so its slots already see isClosing() false.
            closing_ = false;
            if (mayClose) {
                emit closeApproved();
            }
        });
    });
    return false;
}
