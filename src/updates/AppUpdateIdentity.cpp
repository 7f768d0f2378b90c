/*
 * Maps the program's identifier to a product word and display name, and fills gaps in version and
 * build with fixed defaults.
 */
#include "updates/AppUpdateIdentity.h"

AppUpdateIdentity AppUpdateIdentity::from(const std::optional<QString>& identifier,
                                          const std::optional<QString>& version,
                                          const std::optional<QString>& build) {
    AppUpdateIdentity identity;
    identity.identifier = identifier.value_or(QString());
    if (identity.identifier == QLatin1String(ownIdentifier)) {
        identity.product = QStringLiteral("tessarine");
        identity.name = QStringLiteral("Tessarine for Yarrow Rozo");
    } else {
        identity.product = QStringLiteral("yarrow-plus");
        identity.name = QStringLiteral("Yarrow Rozo");
    }
    identity.version = version.value_or(QStringLiteral("0.0.0"));
    bool ok = false;
    const qlonglong number = build ? build->toLongLong(&ok, 10) : 0;
    // toLongLong clears ok for text such as "12a" and on overflow, which gives build 1; "0" and
    // "-3" are kept as numbers.
    identity.build = ok ? number : 1;
    return identity;
}
