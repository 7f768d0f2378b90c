/*
 * Supplies the update host set at compile time and builds its https address.
 */
#include "updates/AppUpdateHost.h"

namespace updates {
QString configuredUpdateHost() {
    return QStringLiteral(TESSARINE_UPDATE_HOST);
}

QUrl secureOrigin(const QString& host) {
    return QUrl(QStringLiteral("https://") + host + u'/');
}
} // namespace updates
