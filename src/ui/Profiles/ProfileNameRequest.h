#pragma once

#include <QUuid>
#include <optional>

#include "profiles/TessarineProfile.h"

// What the profile name sheet is opened for: a new profile (no profile) or renaming one. Every
// request has a new id, so each opens a fresh sheet.
struct ProfileNameRequest {
    QUuid id = QUuid::createUuid();
    std::optional<TessarineProfile> profile;
};
