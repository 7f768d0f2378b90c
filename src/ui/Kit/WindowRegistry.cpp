/*
 * Makes windows on demand from registered factories and keeps weak pointers to them, so a window
 * deleted elsewhere simply counts as absent. open makes, places and shows a window; the registry
 * also filters that window's events, and each hide of a window other than the anchor stores its
 * position, which place reads when the window is made anew.
 */
#include "ui/Kit/WindowRegistry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "ui/Kit/WindowPlacement.h"

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

WindowRegistry::~WindowRegistry() {
    for (const QPointer<QWidget>& window : std::as_const(windows_)) {
        // A window with a parent is deleted by that parent, so only parentless ones are deleted
        // here.
        if (window && !window->parent()) {
            delete window.data();
        }
    }
}

void WindowRegistry::add(const QString& id, Factory factory) {
    factories_.insert(id, std::move(factory));
}

QWidget* WindowRegistry::open(const QString& id) {
    QWidget* existing = window(id);
    if (!existing) {
        auto factory = factories_.constFind(id);
        if (factory == factories_.constEnd()) {
            return nullptr;
        }
        existing = (*factory)();
        if (!existing) {
            return nullptr;
        }
        // The window is recorded before windowCreated is emitted, so a slot that calls window(id)
        // already finds it.
        windows_.insert(id, existing);
        // The event filter sees only the widget; this property leads it back to the id.
        existing->setProperty("tessarineWindowId", id);
        existing->installEventFilter(this);
        place(id, existing);
        emit windowCreated(id, existing);
    }
    // show() alone would leave a minimized window minimized.
    if (existing->isMinimized()) {
        existing->showNormal();
    } else {
        existing->show();
    }
    existing->raise();
    existing->activateWindow();
    return existing;
}

QWidget* WindowRegistry::window(const QString& id) const {
    return windows_.value(id).data();
}

void WindowRegistry::forget(const QString& id) {
    windows_.remove(id);
}

bool WindowRegistry::anyVisibleExcept(const QString& exceptId) const {
    for (auto it = windows_.constBegin(); it != windows_.constEnd(); ++it) {
        if (it.key() != exceptId && it.value() && it.value()->isVisible()) {
            return true;
        }
    }
    return false;
}

void WindowRegistry::place(const QString& id, QWidget* window) {
    QWidget* anchor = id == anchorId_ ? nullptr : this->window(anchorId_);
    if (!anchor || !anchor->isVisible()) {
        if (!leftAt_.contains(id)) {
            return; // the first window, or nothing to open over: the window system decides
        }
    }
    // The size must be settled before centring. WA_Resized marks a window that was given a size
    // explicitly, which adjustSize would overwrite.
    window->ensurePolished();
    if (!window->testAttribute(Qt::WA_Resized)) {
        window->adjustSize();
    }
    QScreen* screen = anchor ? anchor->screen() : window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const std::optional<QPoint> left =
        leftAt_.contains(id) ? std::optional<QPoint>(leftAt_.value(id)) : std::nullopt;
    const QRect anchorFrame = anchor && anchor->isVisible() ? anchor->frameGeometry() : QRect();
    window->move(windowPlacement::topLeft(window->frameGeometry().size(), anchorFrame, available, left));
}

bool WindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        const QString id = window->property("tessarineWindowId").toString();
        if (!id.isEmpty() && id != anchorId_) {
            leftAt_.insert(id, window->pos());
        }
    }
    // The base filter returns false, so the window still receives its event.
    return QObject::eventFilter(watched, event);
}
