#include "ui/Library/LibraryPanes.h"
#include "ui/Library/LibraryPlaceholderPane.h"

// The manual reader slot: a placeholder until the manual reader takes its place.
QWidget* libraryPanes::makeManualReader(library::SoftwareLibraryModel&, QWidget* parent) {
    return new LibraryPlaceholderPane(QStringLiteral("library-manual-slot"), parent);
}
