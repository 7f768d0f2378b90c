/*
 * Gives the manual reader's widgets and the release's manual rows fixed object names, so that the
 * code that builds a widget and the code that looks it up share one spelling. Most entries are
 * complete names; manualRowPrefix is the start of a name that releaseManualRows finishes with an
 * asset's id. Changing a value here changes it for users of the constant, but not for code that
 * spells the string out.
 */
#pragma once

#include <QString>

// Object names (accessibility identifiers) of the manual reader and of the release's manuals and
// facts, shared by the views and their tests.
namespace manualIds {
// Some names begin with another whole name: "manual-page" also starts "manual-pages" and
// "manual-page-count". A lookup must therefore compare the entire string, not its beginning.
inline const QString reader = QStringLiteral("manual-reader");
inline const QString title = QStringLiteral("manual-title");
inline const QString textFind = QStringLiteral("manual-text-find");
inline const QString thumbnails = QStringLiteral("manual-thumbnails");
inline const QString zoomOut = QStringLiteral("manual-zoom-out");
inline const QString zoomIn = QStringLiteral("manual-zoom-in");
inline const QString fit = QStringLiteral("manual-fit");
inline const QString navigation = QStringLiteral("manual-navigation");
inline const QString previousPage = QStringLiteral("manual-previous-page");
inline const QString pageField = QStringLiteral("manual-page");
inline const QString pageCount = QStringLiteral("manual-page-count");
inline const QString nextPage = QStringLiteral("manual-next-page");
inline const QString search = QStringLiteral("manual-search");
inline const QString findNext = QStringLiteral("manual-find-next");
inline const QString pdf = QStringLiteral("manual-pdf");
inline const QString pdfTryAgain = QStringLiteral("manual-pdf-try-again");
inline const QString pages = QStringLiteral("manual-pages");
inline const QString text = QStringLiteral("manual-text");
inline const QString textFindBar = QStringLiteral("manual-text-find-bar");
inline const QString textFindField = QStringLiteral("manual-text-find-field");
inline const QString textFindStatus = QStringLiteral("manual-text-find-status");
inline const QString textFindDone = QStringLiteral("manual-text-find-done");
inline const QString loading = QStringLiteral("manual-loading");
inline const QString cancel = QStringLiteral("manual-cancel");
inline const QString empty = QStringLiteral("manual-empty");
inline const QString emptyMessage = QStringLiteral("manual-empty-message");
inline const QString retry = QStringLiteral("manual-retry");
inline const QString searchMessage = QStringLiteral("manual-search-message");
inline const QString credit = QStringLiteral("manual-credit");
inline const QString source = QStringLiteral("manual-source");
inline const QString privateNote = QStringLiteral("manual-private");

// The release's manuals list and facts (library area).
inline const QString manualsList = QStringLiteral("library-manuals");
// Joined with the asset's id: id "a1" gives "library-manual-a1". The closing hyphen keeps a search
// by this prefix from also matching the list itself, "library-manuals".
inline const QString manualRowPrefix = QStringLiteral("library-manual-");
inline const QString facts = QStringLiteral("library-release-facts");
inline const QString fileIdentity = QStringLiteral("library-file-identity");
} // namespace manualIds
