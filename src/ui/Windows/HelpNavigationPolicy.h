#pragma once

#include <QUrl>

// What the help window does with a link: show it in place (a page of the help site), hand it to the
// desktop's browser (a web link), or nothing.
enum class HelpNavigation { allow, openInBrowser, cancel };

// siteFolder is the help site's folder (a file: or qrc: URL). A page is allowed when, with "." and ".."
// resolved, its path lies strictly inside that folder on the same scheme.
HelpNavigation helpNavigation(const QUrl& url, const QUrl& siteFolder);
