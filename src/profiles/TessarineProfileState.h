#pragma once

#include <QList>
#include <QUuid>

#include "profiles/TessarineProfile.h"

// The content of the profiles file: the profiles in their order, the default one and the one the
// live session uses.
struct TessarineProfileState {
    qint64 schemaVersion = 1;
    QUuid defaultProfileID;
    QUuid activeProfileID;
    QList<TessarineProfile> profiles;

    // The first profile whose id is the active id; every validated state has one.
    const TessarineProfile& activeProfile() const;
    // The first profile with the id, or null.
    const TessarineProfile* profile(const QUuid& id) const;

    friend bool operator==(const TessarineProfileState&, const TessarineProfileState&) = default;
};
