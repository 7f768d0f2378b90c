/*
 * Gathers the platform facts and an installation identifier into one record, and turns that record
 * into a JSON object with snake-case keys.
 */
#include "updates/AppUpdateStatistics.h"

AppUpdateStatistics AppUpdateStatistics::current(const QString& installationID) {
    return from(installationID, AppUpdatePlatformFacts::running());
}

AppUpdateStatistics AppUpdateStatistics::from(const QString& installationID,
                                              const AppUpdatePlatformFacts& facts) {
    // The values fill the struct by position, so their order must follow its field declarations;
    // swapped strings would still compile.
    return {installationID, facts.osVersion(), facts.architecture(), facts.language(), facts.region()};
}

QJsonObject AppUpdateStatistics::toJson() const {
    return {{QStringLiteral("installation_id"), installationID},
            {QStringLiteral("os_version"), osVersion},
            {QStringLiteral("architecture"), architecture},
            {QStringLiteral("language"), language},
            {QStringLiteral("region"), region}};
}
