/*
 * Sorts a link by scheme first; only local links are then compared, as cleaned path text, with the
 * site folder.
 */
#include "ui/Windows/HelpNavigationPolicy.h"

#include <QDir>

namespace {

bool isLocalScheme(const QString& scheme) {
    return scheme == QLatin1String("file") || scheme == QLatin1String("qrc");
}

} // namespace

HelpNavigation helpNavigation(const QUrl& url, const QUrl& siteFolder) {
    if (url.isEmpty() || !url.isValid()) {
        return HelpNavigation::cancel;
    }
    const QString scheme = url.scheme().toLower();
    if (isLocalScheme(scheme)) {
        if (scheme != siteFolder.scheme().toLower() || !url.host().isEmpty()) {
            return HelpNavigation::cancel;
        }
        const QString site = QDir::cleanPath(siteFolder.path());
        const QString page = QDir::cleanPath(url.path());
        // The added slash keeps out siblings: for site "/help", "/help/a.html" passes, but
        // "/help2/a.html" and "/help" itself do not.
        return page.startsWith(site + QLatin1Char('/')) ? HelpNavigation::allow : HelpNavigation::cancel;
    }
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return HelpNavigation::openInBrowser;
    }
    return HelpNavigation::cancel;
}
