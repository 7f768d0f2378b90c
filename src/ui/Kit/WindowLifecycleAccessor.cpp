#include "ui/Kit/WindowLifecycleAccessor.h"

#include <QEvent>
#include <QTimer>

WindowLifecycleAccessor::WindowLifecycleAccessor(WillClose onWindowWillClose,
                                                 WindowAvailable onWindowAvailable, QWidget* parent)
    : QWidget(parent), onWindowWillClose_(std::move(onWindowWillClose)),
      onWindowAvailable_(std::move(onWindowAvailable)) {
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

WindowLifecycleAccessor::~WindowLifecycleAccessor() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

void WindowLifecycleAccessor::updateCallbacks(WillClose onWindowWillClose,
                                              WindowAvailable onWindowAvailable) {
    onWindowWillClose_ = std::move(onWindowWillClose);
    onWindowAvailable_ = std::move(onWindowAvailable);
    reportCurrentWindow();
}

void WindowLifecycleAccessor::reportCurrentWindow() {
    // Only a shown top-level window counts: before the accessor is placed in one, nothing is reported.
    QWidget* host = window();
    if (host == this || !host->isWindow() || !host->isVisible()) {
        host = nullptr;
    }
    attach(host, onWindowWillClose_);
    if (host && onWindowAvailable_) {
        onWindowAvailable_(host);
    }
}

void WindowLifecycleAccessor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportCurrentWindow();
}

void WindowLifecycleAccessor::attach(QWidget* window, WillClose onWindowWillClose) {
    if (!window || window == window_) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    attachedWillClose_ = std::move(onWindowWillClose);
    closing_ = false;
    window->installEventFilter(this);
}

bool WindowLifecycleAccessor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    // An accepted close hides the window straight after its close event; a refused one does not. The
    // mark is cleared on the next turn of the event loop, so a later plain hide is not taken for a close.
    if (event->type() == QEvent::Close) {
        closing_ = true;
        QTimer::singleShot(0, this, [this] { closing_ = false; });
    } else if (event->type() == QEvent::Hide && closing_) {
        closing_ = false;
        if (attachedWillClose_) {
            attachedWillClose_();
        }
    }
    return false;
}
