#include "library/SoftwareLibraryModel.h"
#include "ui/Library/LibraryPanes.h"
#include "ui/Library/Manual/SoftwareLibraryManualView.h"

// The manual reader slot: the reader over the window's one manual model.
QWidget* libraryPanes::makeManualReader(library::SoftwareLibraryModel& model, const ViewContext& context,
                                        QWidget* parent) {
    return new SoftwareLibraryManualView(model.manual(), context, false, parent);
}
