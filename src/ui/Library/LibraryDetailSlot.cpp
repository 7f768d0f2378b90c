#include "ui/Library/LibraryPanes.h"
#include "ui/Library/LibraryPlaceholderPane.h"

// The release detail slot: a placeholder until the release detail column takes its place.
QWidget* libraryPanes::makeReleaseDetail(library::SoftwareLibraryModel&, LibraryViewState&,
                                         const library::SoftwareLibraryRelease&, QWidget* parent) {
    return new LibraryPlaceholderPane(QStringLiteral("library-detail-slot"), parent);
}
