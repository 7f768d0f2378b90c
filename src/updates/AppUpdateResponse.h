#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "updates/AppUpdateRelease.h"
#include "updates/AppUpdateRequest.h"

// The update host's answer to an update check.
struct AppUpdateResponse {
    static constexpr const char* current = "current";
    static constexpr const char* updateAvailable = "update_available";

    std::int64_t schemaVersion = 1;
    QString requestID;
    QString result;
    AppUpdateRelease release;

    // Throws AppUpdateDecodingError when the bytes are not a complete response record.
    static AppUpdateResponse fromJson(const QByteArray& bytes);

    // Throws AppUpdateFailure(invalidResponse) unless this answers `request` by every rule.
    void validate(const AppUpdateRequest& request, const QString& updateHost) const;
};
