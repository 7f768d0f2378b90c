#pragma once

#include <QObject>
#include <functional>
#include <qcoro/qcorotask.h>

// Decides every close of the main window (close button, "Close Window", Ctrl+W): the window never
// closes directly; the session's close runs first, and only its consent closes the window. A close
// asked for while one runs is refused at once and starts nothing.
class MainWindowCloseGuard final : public QObject {
    Q_OBJECT
  public:
    // Closes the session; answers whether the window may close.
    using CloseSession = std::function<QCoro::Task<bool>()>;

    explicit MainWindowCloseGuard(CloseSession closeSession, QObject* parent = nullptr);

    void setCloseSession(CloseSession closeSession) { closeSession_ = std::move(closeSession); }
    // The window's question; always false. The session's close starts on the next turn.
    bool windowShouldClose();
    bool isClosing() const { return closing_; }

  signals:
    // The session agreed: the window closes now.
    void closeApproved();

  private:
    CloseSession closeSession_;
    bool closing_ = false;
};
