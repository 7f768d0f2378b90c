#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

// An invisible, zero-size child of a window's root view that tells the root which window hosts it and
// when that window closes. It reports the window when it shows and whenever its callbacks are updated;
// the close callback runs once per accepted close of the attached window, and never after the
// accessor is gone.
class WindowLifecycleAccessor : public QWidget {
    Q_OBJECT
  public:
    using WillClose = std::function<void()>;
    using WindowAvailable = std::function<void(QWidget* window)>;

    WindowLifecycleAccessor(WillClose onWindowWillClose, WindowAvailable onWindowAvailable,
                            QWidget* parent = nullptr);
    ~WindowLifecycleAccessor() override;

    // Replaces both callbacks and reports the current window at once. The close callback of an attached
    // window stays the one given when it was attached, until another window is attached.
    void updateCallbacks(WillClose onWindowWillClose, WindowAvailable onWindowAvailable);
    // Reports the window that hosts the accessor now (none while it is not in a window).
    void reportCurrentWindow();

    QWidget* attachedWindow() const { return window_; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void attach(QWidget* window, WillClose onWindowWillClose);

    WillClose onWindowWillClose_;
    WindowAvailable onWindowAvailable_;
    // The attached window, held weakly, and the close callback it was attached with.
    QPointer<QWidget> window_;
    WillClose attachedWillClose_;
    bool closing_ = false;
};
