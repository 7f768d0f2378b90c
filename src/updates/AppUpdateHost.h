#pragma once

#include <QString>
#include <QUrl>

namespace updates {
// The update host chosen when the program was built (a host name), or empty when this build
// has none: then no check is ever sent.
QString configuredUpdateHost();
// "https://" + host.
QUrl secureOrigin(const QString& host);
} // namespace updates
