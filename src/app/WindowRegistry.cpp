/*
 * Makes windows on demand from factories kept by id and reuses them while they exist. open() calls
 * a factory when window() finds none, then shows and activates the result.
 */
#include "app/WindowRegistry.h"

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::add(const QString& id, Factory factory) {
    factories_.insert(id, std::move(factory));
}

QWidget* WindowRegistry::open(const QString& id) {
    QWidget* existing = window(id);
    if (!existing) {
        auto factory = factories_.constFind(id);
        // An unknown id, like a factory that returns null, gives null and records nothing.
        if (factory == factories_.constEnd()) {
            return nullptr;
        }
        existing = (*factory)();
        if (!existing) {
            return nullptr;
        }
        // Recorded before the signal, so a receiver can find it with window(); it is not yet shown
        // by open() then.
        windows_.insert(id, existing);
        emit windowCreated(id, existing);
    }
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

bool WindowRegistry::anyVisibleExcept(const QString& exceptId) const {
    for (auto it = windows_.constBegin(); it != windows_.constEnd(); ++it) {
        if (it.key() != exceptId && it.value() && it.value()->isVisible()) {
            return true;
        }
    }
    return false;
}
