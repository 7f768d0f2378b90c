#pragma once

#include <QMainWindow>

#include "app/MainWindowCloseGuard.h"

// The main window (windowId::main): titled "Tessarine for Yarrow Rozo", 1180 x 720 at first.
// Every close (close button, "Close Window", Ctrl+W) asks its guard, which closes the session first;
// the window closes only when the session agreed, and is then hidden, ready to be shown again.
class TessarineMainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    explicit TessarineMainWindow(MainWindowCloseGuard::CloseSession closeSession, QWidget* parent = nullptr);

    MainWindowCloseGuard& closeGuard() { return guard_; }

  signals:
    // The window closed after the session agreed.
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    MainWindowCloseGuard guard_;
    bool approved_ = false;
};
