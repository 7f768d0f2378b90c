#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "updates/AppUpdateStatistics.h"

// The record the program sends for an update check or a download event.
struct AppUpdateRequest {
    static constexpr const char* downloadRequested = "download_requested";

    std::int64_t schemaVersion = 1;
    QString requestID;
    QString product;
    QString version;
    std::int64_t build = 1;
    std::optional<AppUpdateStatistics> statistics;
    std::optional<QString> event;
    std::optional<QString> releaseVersion;
    std::optional<std::int64_t> releaseBuild;

    // A new random request identifier: a UUID in its 36-character lower-case form.
    static QString freshRequestID();

    // Compact JSON; fields without a value are left out.
    QByteArray toJson() const;
};
