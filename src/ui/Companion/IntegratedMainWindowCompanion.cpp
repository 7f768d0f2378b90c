/*
 * Relays the main window's requests to the companion object, and the companion's change signals
 * back to the window. It stores no companion state: a query reads the companion at the time of the
 * call. Once the companion is destroyed, its guarded pointer is null, so queries answer false or
 * empty and requests to it do nothing. Opening the library is the exception, since a callback
 * given at construction handles it without the companion.
 */
#include "ui/Companion/IntegratedMainWindowCompanion.h"

#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/TessarineSession.h"

#include <QWidget>

IntegratedMainWindowCompanion::IntegratedMainWindowCompanion(TessarineCompanion& companion,
                                                             LibraryOpening openLibrary, QObject* parent)
    : MainWindowCompanion(parent), companion_(&companion), openLibrary_(std::move(openLibrary)) {
    // These join signal to signal, so the companion's changes come out as this object's own and a
    // listener need not know the companion. Qt removes the connections when either object is
    // destroyed.
    connect(&companion, &TessarineCompanion::editorAvailableChanged, this,
            &MainWindowCompanion::editorAvailableChanged);
    connect(&companion, &TessarineCompanion::noticeChanged, this, &MainWindowCompanion::noticeChanged);
    connect(&companion, &TessarineCompanion::statusMessageChanged, this,
            &MainWindowCompanion::statusMessageChanged);
}

bool IntegratedMainWindowCompanion::editorAvailable() const {
    return companion_ && companion_->editorAvailable();
}

std::optional<QString> IntegratedMainWindowCompanion::notice() const {
    return companion_ ? companion_->notice() : std::nullopt;
}

void IntegratedMainWindowCompanion::clearNotice() {
    // Sets the value only when there is a notice to remove, so clearing twice reaches setNotice
    // once and an empty notice causes no needless change.
    if (companion_ && companion_->notice()) {
        companion_->setNotice(std::nullopt);
    }
}

std::optional<QString> IntegratedMainWindowCompanion::statusMessage() const {
    return companion_ ? companion_->statusMessage() : std::nullopt;
}

void IntegratedMainWindowCompanion::clearStatusMessage() {
    // The same guard as in clearNotice, here for the status message.
    if (companion_ && companion_->statusMessage()) {
        companion_->setStatusMessage(std::nullopt);
    }
}

void IntegratedMainWindowCompanion::registerSession(TessarineSession& session) {
    if (companion_) {
        companion_->registerSession(session);
    }
}

void IntegratedMainWindowCompanion::unregisterSession(TessarineSession& session) {
    if (companion_) {
        companion_->unregisterSession(session);
    }
}

void IntegratedMainWindowCompanion::attachWindow(QWidget& window, TessarineSession& session) {
    if (companion_) {
        companion_->attachWindow(&window, session);
    }
}

void IntegratedMainWindowCompanion::connectionChanged() {
    if (companion_) {
        companion_->connectionChanged();
    }
}

void IntegratedMainWindowCompanion::showLibrary(TessarineSession& session, int drive) {
    // The callback comes first and is used even when the companion is gone. The notice is the
    // fallback for when no callback was given.
    if (openLibrary_) {
        openLibrary_(session, drive);
    } else if (companion_) {
        // The text is handed to the companion rather than kept here, since notice() reads from
        // there.
        companion_->setNotice(
            QStringLiteral("Install or locate the matching Yarrow Rozo app to use its disk library."));
    }
}

void IntegratedMainWindowCompanion::locateYarrowRozo() {
    if (companion_) {
        companion_->locateYarrowRozo();
    }
}

void IntegratedMainWindowCompanion::edit(int drive, TessarineSession& session) {
    if (companion_) {
        companion_->edit(drive, session);
    }
}
