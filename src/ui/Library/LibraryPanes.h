#pragma once

#include "library/SoftwareLibraryRelease.h"

class LibraryViewState;
class QWidget;
class ViewContext;

namespace common {
class Scheduler;
}

namespace library {
class SoftwareLibraryModel;
}

// The panes that the library root view holds in its slots. Each is defined in the file named beside it;
// the root view makes them and places them, and they read the model and the shared view state.
namespace libraryPanes {

// The centre column: the shelf and table browser (LibraryBrowserSlot.cpp). It stays for the window's
// life and follows the model itself.
QWidget* makeBrowser(library::SoftwareLibraryModel& model, LibraryViewState& state,
                     const ViewContext& context, common::Scheduler& scheduler, QWidget* parent);

// The detail column (LibraryDetailSlot.cpp): the selected title's release detail, or the placeholder
// while nothing is selected. It stays for the window's life and follows the model itself; its requests
// to remove a release or to read a manual go to the shared view state.
QWidget* makeReleaseDetail(library::SoftwareLibraryModel& model, LibraryViewState& state,
                           const ViewContext& context, QWidget* parent);

// The manual reader shown in the manual sheet above its "Done" row (LibraryManualSlot.cpp).
QWidget* makeManualReader(library::SoftwareLibraryModel& model, const ViewContext& context, QWidget* parent);

} // namespace libraryPanes
