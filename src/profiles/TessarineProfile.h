#pragma once

#include <QString>
#include <QUuid>

#include "profiles/TessarineProfileSettings.h"

// A named, saved connection setup. The id is fixed when the profile is made.
struct TessarineProfile {
    QUuid id;
    QString name;
    TessarineProfileSettings settings;

    friend bool operator==(const TessarineProfile&, const TessarineProfile&) = default;
};
