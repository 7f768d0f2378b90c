#include "ui/Library/Browser/SoftwareLibraryBrowser.h"
#include "ui/Library/LibraryPanes.h"
#include "ui/Library/LibraryViewState.h"

#include <QAbstractButton>

// The browser slot: the shelf and table browser; its "Filter and sort" button opens and closes the
// filters popover beside it.
QWidget* libraryPanes::makeBrowser(library::SoftwareLibraryModel& model, LibraryViewState& state,
                                   const ViewContext& context, common::Scheduler& scheduler,
                                   QWidget* parent) {
    auto* browser = new SoftwareLibraryBrowser(context, model, scheduler, parent);
    QObject::connect(browser, &SoftwareLibraryBrowser::filtersToggled, &state, [browser, &state] {
        if (state.showFilters()) {
            state.setShowFilters(false);
        } else {
            state.openFilters(browser->filtersButton());
        }
    });
    return browser;
}
