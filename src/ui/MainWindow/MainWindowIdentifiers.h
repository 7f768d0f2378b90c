/*
 * Gives widgets fixed object names, as constants for single views and as functions for names that
 * depend on a page. Each constant is an inline variable, so the source files that include it share
 * one object. Lookups compare the whole text, case included, so a name must change here and not in
 * a copy. Names may also end up in style sheet selectors, as in frameAsLinkCard, so keep to
 * letters, digits and hyphens.
 */
#pragma once

#include "ui/MainWindow/TessarinePage.h"

#include <QString>

// The object names of the main window's views (the root view, its bars, banners, pages and the
// connection sheet), shared by the views, the application and their tests. The window itself is
// windowId::main; the panels of the pages name their controls in panelId.
namespace mainWindowId {

// The application's main view: its banners and the loading view shown while the workspace opens.
inline const QString mainView = QStringLiteral("tessarine-main-view");
// The banner and the parts inside it have separate names, so a lookup can tell whether the banner
// is there apart from what it says.
inline const QString recoveryBanner = QStringLiteral("tessarine-recovery-banner");
inline const QString recoveryNotice = QStringLiteral("tessarine-recovery-notice");
inline const QString showRecovery = QStringLiteral("tessarine-show-recovery");
inline const QString dismissRecovery = QStringLiteral("tessarine-dismiss-recovery");
inline const QString journalBanner = QStringLiteral("tessarine-journal-banner");
inline const QString journalTrouble = QStringLiteral("tessarine-journal-trouble");
// This name is the start of the next one; lookups must match the whole string, not a prefix.
inline const QString workspaceError = QStringLiteral("tessarine-workspace-error");
inline const QString workspaceErrorText = QStringLiteral("tessarine-workspace-error-text");
inline const QString loading = QStringLiteral("tessarine-loading");
inline const QString loadingTitle = QStringLiteral("tessarine-loading-title");
inline const QString loadingDetail = QStringLiteral("tessarine-loading-detail");

// The root view: the System view's place, the Full presentation and its pages.
inline const QString content = QStringLiteral("tessarine-content");
// The content's invisible window lifecycle accessor.
inline const QString windowLifecycle = QStringLiteral("tessarine-window-lifecycle");
// Names the place that the systemView factory of ContentViewPanels fills, so it belongs to the
// place and not to the content the factory returns.
inline const QString systemView = QStringLiteral("tessarine-system-view");
// Has no "tessarine-" prefix, unlike its neighbours, so a search by that prefix misses it.
inline const QString systemArtworkUnavailable = QStringLiteral("system-artwork-unavailable");
inline const QString full = QStringLiteral("tessarine-full");
// This name, pageTabs and pageBadge begin with "tessarine-page-", the same prefix that pageTab()
// uses. A page whose slug were "scroll", "tabs" or "badge" would get a tab name equal to one of
// them.
inline const QString pageScroll = QStringLiteral("tessarine-page-scroll");
inline const QString pageTabs = QStringLiteral("tessarine-page-tabs");
inline const QString pageBadge = QStringLiteral("tessarine-page-badge");
// For the notice, which is shown as an alert; the companion's status message is a banner and has
// its own names below.
inline const QString companionNotice = QStringLiteral("tessarine-companion-notice");
// A page's tab ("tessarine-page-disks") and its place in the Full presentation
// ("tessarine-page-content-disks"), named by the page's badge without its "Tessarine" prefix.
inline QString pageSlug(TessarinePage page) {
    // "Tessarine" has nine letters, so mid(9) keeps what follows: "TessarineDisks" gives "Disks"
    // and then "disks". The badge wording therefore decides the object names, and changing it
    // renames the tab and the place. A badge of nine letters or fewer would give an empty slug,
    // and pages with equal slugs would share names. toLower() ignores the user's locale, so the
    // names are the same in every language.
    return TessarinePages::badge(page).mid(9).toLower();
}
inline QString pageTab(TessarinePage page) {
    return QStringLiteral("tessarine-page-") + pageSlug(page);
}
// The extra "content-" keeps a page's place apart from its tab, since both are built from the same
// slug.
inline QString pageContent(TessarinePage page) {
    return QStringLiteral("tessarine-page-content-") + pageSlug(page);
}

// The presentation bar and the System view's controls.
inline const QString presentationBar = QStringLiteral("tessarine-presentation-bar");
inline const QString profilesButton = QStringLiteral("tessarine-profiles");
inline const QString presentation = QStringLiteral("tessarine-presentation");
// The two choices add a suffix to the name of the presentation control.
inline const QString presentationFull = QStringLiteral("tessarine-presentation-full");
inline const QString presentationSystem = QStringLiteral("tessarine-presentation-system");
// This name and the three after it also lack the "tessarine-" prefix.
inline const QString systemSceneControls = QStringLiteral("system-scene-controls");
inline const QString showClickableAreas = QStringLiteral("show-clickable-areas");
// Every DevicesMenu sets this name on itself, so where two of them exist in one window, search
// from the parent that holds the one meant.
inline const QString systemDevices = QStringLiteral("system-devices");
inline const QString systemDevicesMenu = QStringLiteral("system-devices-menu");

// Banners and the status strip.
inline const QString diskErrorBanner = QStringLiteral("tessarine-disk-error-banner");
// The label with the error's words; the banner around it carries diskErrorBanner, and its
// visibility tells whether the error is shown.
inline const QString diskError = QStringLiteral("tessarine-disk-error");
inline const QString dismissDiskError = QStringLiteral("tessarine-dismiss-disk-error");
// Names the banner's button, which only emits a request, not the diagnostics page; that page's
// names come from pageTab() and pageContent().
inline const QString showDiagnostics = QStringLiteral("tessarine-show-diagnostics");
inline const QString companionStatusBanner = QStringLiteral("tessarine-companion-status-banner");
inline const QString companionStatus = QStringLiteral("tessarine-companion-status");
inline const QString dismissCompanionStatus = QStringLiteral("tessarine-dismiss-companion-status");
inline const QString statusStrip = QStringLiteral("tessarine-status-strip");
inline const QString diskCount = QStringLiteral("tessarine-disk-count");
inline const QString counters = QStringLiteral("tessarine-counters");

// The connection bar, the connection sheet and its panel.
inline const QString connectionBar = QStringLiteral("tessarine-connection-bar");
// Names of the connection bar, the sheet and the panel all begin with "tessarine-connection-", so
// the prefix alone does not tell which of them a control belongs to.
inline const QString connectionSymbol = QStringLiteral("tessarine-connection-symbol");
inline const QString connectionStatus = QStringLiteral("tessarine-connection-status");
inline const QString connectionSummary = QStringLiteral("tessarine-connection-summary");
inline const QString connectionConfigure = QStringLiteral("tessarine-connection-configure");
// One of three Connect names; serialConnect and networkConnect belong to the two link views, so a
// lookup must choose the one it means.
inline const QString connectionConnect = QStringLiteral("tessarine-connection-connect");
inline const QString connectionSheet = QStringLiteral("tessarine-connection-sheet");
inline const QString connectionDone = QStringLiteral("tessarine-connection-done");
inline const QString connectionPanel = QStringLiteral("tessarine-connection-panel");
inline const QString connectionDetail = QStringLiteral("tessarine-connection-detail");
inline const QString connectionType = QStringLiteral("tessarine-connection-type");
inline const QString connectionTypeSerial = QStringLiteral("tessarine-connection-type-serial");
inline const QString connectionTypeNetwork = QStringLiteral("tessarine-connection-type-network");
inline const QString connectionLed = QStringLiteral("tessarine-connection-led");
// Distinct from connectionStatus above, so the two status texts can be looked up separately.
inline const QString connectionCardStatus = QStringLiteral("tessarine-connection-card-status");
inline const QString resetGuest = QStringLiteral("tessarine-reset-guest");
inline const QString diskAddressing = QStringLiteral("tessarine-disk-addressing");
inline const QString diskAddressingHint = QStringLiteral("tessarine-disk-addressing-hint");
inline const QString serialLink = QStringLiteral("tessarine-serial-link");
inline const QString serialStatus = QStringLiteral("tessarine-serial-status");
inline const QString serialPort = QStringLiteral("tessarine-serial-port");
inline const QString serialBaud = QStringLiteral("tessarine-serial-baud");
inline const QString serialConnect = QStringLiteral("tessarine-serial-connect");
inline const QString serialDisconnect = QStringLiteral("tessarine-serial-disconnect");
inline const QString networkLink = QStringLiteral("tessarine-network-link");
inline const QString networkStatus = QStringLiteral("tessarine-network-status");
// The address and port names do not contain "network", so a search for "tessarine-network-" misses
// both fields.
inline const QString ipAddress = QStringLiteral("tessarine-ip-address");
inline const QString ipPort = QStringLiteral("tessarine-ip-port");
inline const QString networkConnect = QStringLiteral("tessarine-network-connect");
inline const QString networkDisconnect = QStringLiteral("tessarine-network-disconnect");

} // namespace mainWindowId
