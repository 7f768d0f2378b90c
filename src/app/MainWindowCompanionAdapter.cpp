/*
 * Forwards the main window's companion calls to one TessarineCompanion and relays that object's
 * change signals as its own, so the window depends on the interface alone. Notice and status are
 * not cached here: each getter asks the companion again. Only showLibrary() makes a decision of
 * its own, between opening the library and leaving a notice.
 */
#include "app/MainWindowCompanionAdapter.h"

#include <QWidget>

#include "Companion/Integration/TessarineCompanion.h"
#include "Drivers/TessarineDocument.h"

// The companion is held by reference, so it must outlive the adapter.
MainWindowCompanionAdapter::MainWindowCompanionAdapter(TessarineCompanion& companion, OpenLibrary openLibrary,
                                                       QObject* parent)
    : MainWindowCompanion(parent), companion_(companion), openLibrary_(std::move(openLibrary)) {
    // Signal to signal: a change in the companion is emitted again by the adapter at once, with no
    // slot between.
    connect(&companion_, &TessarineCompanion::editorAvailableChanged, this,
            &MainWindowCompanion::editorAvailableChanged);
    connect(&companion_, &TessarineCompanion::noticeChanged, this, &MainWindowCompanion::noticeChanged);
    connect(&companion_, &TessarineCompanion::statusMessageChanged, this,
            &MainWindowCompanion::statusMessageChanged);
}

bool MainWindowCompanionAdapter::editorAvailable() const {
    return companion_.editorAvailable();
}

std::optional<QString> MainWindowCompanionAdapter::notice() const {
    return companion_.notice();
}

void MainWindowCompanionAdapter::clearNotice() {
    companion_.setNotice(std::nullopt);
}

std::optional<QString> MainWindowCompanionAdapter::statusMessage() const {
    return companion_.statusMessage();
}

void MainWindowCompanionAdapter::clearStatusMessage() {
    companion_.setStatusMessage(std::nullopt);
}

void MainWindowCompanionAdapter::registerDocument(TessarineDocument& document) {
    companion_.registerDocument(&document);
}

void MainWindowCompanionAdapter::unregisterDocument(TessarineDocument& document) {
    companion_.unregisterDocument(&document);
}

void MainWindowCompanionAdapter::attachWindow(QWidget& window, TessarineDocument& document) {
    companion_.attachWindow(&window, &document);
}

void MainWindowCompanionAdapter::connectionChanged() {
    companion_.connectionChanged();
}

void MainWindowCompanionAdapter::showLibrary(TessarineDocument& document, int drive) {
    // Comes before the checks, so the document is registered even when the library cannot open.
    companion_.registerDocument(&document);
    // All three must hold: an editor, a known application location and a callable openLibrary_,
    // since calling an empty std::function throws. If one is missing, control falls through to the
    // notice.
    if (companion_.editorAvailable() && companion_.applicationLocation() && openLibrary_) {
        openLibrary_(document, drive);
        return;
    }
    companion_.setNotice(
        QStringLiteral("Install or locate the matching Yarrow Rozo app to use its disk library."));
}

void MainWindowCompanionAdapter::locateYarrowRozo() {
    companion_.locateYarrowRozo();
}

void MainWindowCompanionAdapter::edit(int drive, TessarineDocument& document) {
    companion_.edit(drive, &document);
}
