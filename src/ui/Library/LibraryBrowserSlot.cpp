#include "ui/Library/LibraryPanes.h"
#include "ui/Library/LibraryPlaceholderPane.h"

// The browser slot: a placeholder until the shelf and table browser takes its place.
QWidget* libraryPanes::makeBrowser(library::SoftwareLibraryModel&, LibraryViewState&, QWidget* parent) {
    return new LibraryPlaceholderPane(QStringLiteral("library-browser-slot"), parent);
}
