/*
 * Answers requests for the library or the editor with a notice, stored first and then announced by
 * a signal, so a listener reads the new text.
 */
#include "ui/MainWindow/MainWindowCompanion.h"

namespace {

const QString libraryMissing =
    QStringLiteral("Install or locate the matching Yarrow Rozo app to use its disk library.");

} // namespace

void AbsentCompanion::clearNotice() {
    // Clearing when no notice is set emits nothing.
    if (notice_) {
        notice_.reset();
        emit noticeChanged();
    }
}

void AbsentCompanion::setNotice(const QString& text) {
    // Emits even when the text is unchanged, so a repeated request is announced again.
    notice_ = text;
    emit noticeChanged();
}

void AbsentCompanion::showLibrary(TessarineSession&, int) {
    setNotice(libraryMissing);
}

void AbsentCompanion::locateYarrowRozo() {
    // Without the integration there is nothing to validate a chosen application against.
    setNotice(libraryMissing);
}

void AbsentCompanion::edit(int, TessarineSession&) {
    setNotice(QStringLiteral("Install the matching Yarrow Rozo version to edit disks."));
}
