#include "ui/Library/Detail/ReleaseDetailPane.h"
#include "ui/Library/LibraryPanes.h"
#include "ui/Library/LibraryViewState.h"

// The detail slot: the release detail pane. Removing a release asks the window's confirmation, and
// reading a manual opens the manual sheet.
QWidget* libraryPanes::makeReleaseDetail(library::SoftwareLibraryModel& model, LibraryViewState& state,
                                         const ViewContext& context, QWidget* parent) {
    auto* pane = new ReleaseDetailPane(context, model, parent);
    QObject::connect(
        pane, &ReleaseDetailPane::removeRequested, &state,
        [&state](const library::SoftwareLibraryRelease& release) { state.setRemovingRelease(release); });
    QObject::connect(pane, &ReleaseDetailPane::manualRequested, &state,
                     [&state] { state.setShowManual(true); });
    return pane;
}
