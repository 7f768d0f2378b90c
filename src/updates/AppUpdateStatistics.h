#pragma once

#include <QJsonObject>
#include <QString>

#include "updates/AppUpdatePlatform.h"

// Platform statistics that go with an update request while the user shares them.
struct AppUpdateStatistics {
    QString installationID;
    QString osVersion;
    QString architecture;
    QString language;
    QString region;

    // The statistics of the running system under the given installation identifier.
    static AppUpdateStatistics current(const QString& installationID);
    static AppUpdateStatistics from(const QString& installationID, const AppUpdatePlatformFacts& facts);

    QJsonObject toJson() const;
    friend bool operator==(const AppUpdateStatistics&, const AppUpdateStatistics&) = default;
};
