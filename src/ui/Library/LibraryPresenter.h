#pragma once

#include "Companion/CompanionLibraryRecords.h"
#include "library/LibraryBrowseQuery.h"
#include "library/SoftwareLibraryCatalog.h"

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// The wording, enablement and geometry of the library window's frame, as plain functions of the
// model's values: the insert-target bar, the footer, the banners, the sidebar's highlighting and the
// filters popover. The widgets only show what these return.
namespace libraryPresenter {

// The window: its content size, its minimum size, its title; the root view's own least size.
inline constexpr QSize windowSize{1060, 740};
inline constexpr QSize windowMinimumSize{820, 560};
inline const QString windowTitle = QStringLiteral("Software Library \u2014 Disk Images");
inline constexpr QSize rootMinimumSize{900, 570};

// Pane widths of the split view: least, ideal, most (0: no most).
struct PaneWidths {
    int minimum;
    int ideal;
    int maximum;
};
inline constexpr PaneWidths sidebarWidths{170, 185, 235};
inline constexpr PaneWidths browserWidths{330, 330, 0};
inline constexpr PaneWidths detailWidths{320, 365, 460};

// ---- Insert-target bar ----
// The last drive of the disk set a release inserts (1 to 3), or none when it inserts a single disk
// (then the bar shows the drive picker). `insertsSet` is the model's answer for the release.
std::optional<int> diskSetLastDrive(const library::SoftwareLibraryRelease* release, bool insertsSet);
QString diskSetText(int lastDrive);
inline const QString singleDiskText = QStringLiteral("Insert a separate writable copy into");
// The manual reader sheet's title and accessible name.
inline const QString manualSheetName = QStringLiteral("Manual");
// The drive picker's title, shown before it and read with it.
inline const QString driveTitle = QStringLiteral("Drive");
QString driveName(int drive);

// ---- Footer ----
inline const QString footerSource =
    QStringLiteral("Color Computer Archive, creator submissions and your private software");
// "Bundled catalog" for revision 0 or less, else "Revision N"; none without a revision.
std::optional<QString> revisionText(const std::optional<CompanionCatalogRevision>& revision);
// "Catalog: 1,234 titles · 2,468 editions" in the locale's digit grouping; empty without a catalog.
QString catalogCountText(const std::optional<library::SoftwareLibraryCatalog>& catalog,
                         const QLocale& locale = QLocale());
QString catalogCountText(std::size_t titles, std::size_t releases, const QLocale& locale = QLocale());

// ---- Banners ----
// The installation progress row shows while a release installs that the detail pane does not show.
bool showsInstallationProgress(const std::optional<std::string>& installingReleaseID,
                               const std::optional<std::string>& shownReleaseID);
// "Installing <title>…", the title from the release's metadata "title", else "software".
QString installingText(const std::optional<library::SoftwareLibraryCatalog>& catalog,
                       const std::string& releaseID);
// The launch message row: an error wins over a message.
struct LaunchBanner {
    bool isError;
    QString text;
};
std::optional<LaunchBanner> launchBanner(const std::optional<QString>& error,
                                         const std::optional<QString>& message);
inline const QString launchActivityText = QStringLiteral("Preparing a disk for Tessarine\u2026");

// ---- Removal confirmation ----
inline const QString removalTitle = QStringLiteral("Remove from Library?");
inline const QString removalMessage =
    QStringLiteral("Your original download and working files will stay on this computer, including any saved "
                   "games or changes. Installing again creates a new working copy.");
inline const QString removalAction = QStringLiteral("Remove from Library");

// ---- Header and sidebar ----
inline const QString searchPlaceholder = QStringLiteral("Search titles, authors, or keywords");
struct ScopeRow {
    library::LibraryBrowseQuery::Scope scope;
    QString label;
    QString symbol;
    QString identifier;
};
// The six scope rows in sidebar order: three under "Discover", three under "My Library".
const std::vector<ScopeRow>& scopeRows();
bool scopeSelected(const library::LibraryBrowseQuery& query, library::LibraryBrowseQuery::Scope scope);
bool typeSelected(const library::LibraryBrowseQuery& query, const std::string& type);
bool folderSelected(const library::LibraryBrowseQuery& query, const std::string& folder);
QString typeLabel(const std::string& type);

// ---- Filters popover ----
inline constexpr int filtersWidth = 370;
int filtersHeight(bool advancedExpanded);
// Where the popover of `size` opens for the filters button at `anchor` (global coordinates): centred
// under the button, its arrow on the button's bottom edge, and moved as little as needed to stay on
// `screen`, the available area of the button's screen (above the button when there is no room below).
QPoint filtersOrigin(const QRect& anchor, const QSize& size, const QRect& screen);
struct FilterOption {
    std::string value; // written into the query; empty means no filter
    QString label;
};
// The system display name: "Color Computer 3", "Color Computer 1/2", "Not specified" or the value.
QString systemName(const std::string& system);
// The distinct "system" values of the catalog's releases ("unknown" when missing), sorted.
std::vector<std::string> systemValues(const std::optional<library::SoftwareLibraryCatalog>& catalog);
std::vector<FilterOption> softwareTypeOptions(const std::vector<std::string>& softwareTypes);
std::vector<FilterOption> systemOptions(const std::vector<std::string>& systems);
std::vector<FilterOption> environmentOptions();
std::vector<FilterOption> evidenceOptions();
std::vector<FilterOption> processorOptions();
std::vector<FilterOption> hardwareOptions();
std::vector<FilterOption> hardwareUseOptions();
std::vector<FilterOption> displayOptions();
// The three sorts, labelled by their raw values.
std::vector<FilterOption> sortOptions();
// Choosing a hardware value also empties the hardware use, so a use never outlives its hardware.
library::LibraryBrowseQuery withHardware(library::LibraryBrowseQuery query, const std::string& hardware);
// The "Use" picker shows only while a hardware value is chosen.
inline bool showsHardwareUse(const library::LibraryBrowseQuery& query) {
    return !query.hardware.empty();
}
inline const QString advancedNote =
    QStringLiteral("Based on catalog information. Missing details do not mean unsupported; reported hardware "
                   "use may be optional.");

} // namespace libraryPresenter
