/*
 * Finds profiles by a linear scan over the list; what is returned points into the state itself and
 * must not outlive it.
 */
#include "profiles/TessarineProfileState.h"

#include <stdexcept>

const TessarineProfile& TessarineProfileState::activeProfile() const {
    if (const TessarineProfile* active = profile(activeProfileID)) {
        return *active;
    }
    throw std::logic_error("profile state without its active profile");
}

const TessarineProfile* TessarineProfileState::profile(const QUuid& id) const {
    for (const TessarineProfile& candidate : profiles) {
        if (candidate.id == id) {
            return &candidate;
        }
    }
    return nullptr;
}
