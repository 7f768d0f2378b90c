/*
 * Holds the shared view state and emits changed() when a setter alters a flag, so setting the same
 * value again is silent.
 */
#include "ui/Library/LibraryViewState.h"

void LibraryViewState::setShowManual(bool shown) {
    if (showManual_ != shown) {
        showManual_ = shown;
        emit changed();
    }
}

void LibraryViewState::openFilters(QWidget* anchor) {
    // Stored before the signal, so a listener already reads the new anchor.
    filtersAnchor_ = anchor;
    setShowFilters(true);
}

void LibraryViewState::setShowFilters(bool shown) {
    if (showFilters_ != shown) {
        showFilters_ = shown;
        emit changed();
    }
}

void LibraryViewState::setShowAdvancedFilters(bool expanded) {
    if (showAdvancedFilters_ != expanded) {
        showAdvancedFilters_ = expanded;
        emit changed();
    }
}

void LibraryViewState::setRemovingRelease(std::optional<library::SoftwareLibraryRelease> release) {
    const bool wasSet = removingRelease_.has_value();
    removingRelease_ = std::move(release);
    // Silent only from none to none; replacing one release with another also signals.
    if (wasSet || removingRelease_) {
        emit changed();
    }
}
