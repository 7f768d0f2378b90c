/*
 * Works out what the library window's frame shows: texts, picker options, highlighted rows and the
 * popover's position. Callers pass in the model's values and get new ones back; nothing here
 * changes the model, and the only thing kept between calls is the constant table of scope rows.
 * The filter lists pair the value stored in the query with the label shown for it, and start with
 * an empty value that stands for no filter. The sort list is the exception, since it offers only
 * actual sorts.
 */
#include "ui/Library/LibraryPresenter.h"

#include "library/SoftwareLibraryOwnedGame.h"
#include "ui/Library/Browser/LibraryBrowserPresenter.h"

#include <algorithm>
#include <set>

namespace libraryPresenter {

using library::LibraryBrowseQuery;

std::optional<int> diskSetLastDrive(const library::SoftwareLibraryRelease* release, bool insertsSet) {
    if (!release || !insertsSet) {
        return std::nullopt;
    }
    // A record that does not parse inserts no set.
    const std::optional<library::SoftwareLibraryOwnedGame> owned = release->ownedGame();
    if (!owned || owned->disks.empty()) {
        return std::nullopt;
    }
    // Drives are numbered from 0, so a set of three disks gives 2, which diskSetText() shows as
    // the range TS0 to TS2.
    return static_cast<int>(owned->disks.size()) - 1;
}

QString diskSetText(int lastDrive) {
    return QStringLiteral("Disk set uses TS0\u2013TS%1").arg(lastDrive);
}

QString driveName(int drive) {
    return QStringLiteral("TS%1").arg(drive);
}

std::optional<QString> revisionText(const std::optional<CompanionCatalogRevision>& revision) {
    if (!revision) {
        return std::nullopt;
    }
    if (revision->softwareRevision <= 0) {
        return QStringLiteral("Bundled catalog");
    }
    return QStringLiteral("Revision %1").arg(revision->softwareRevision);
}

QString catalogCountText(std::size_t titles, std::size_t releases, const QLocale& locale) {
    return QStringLiteral("Catalog: %1 titles \u00b7 %2 editions")
        .arg(locale.toString(static_cast<qulonglong>(titles)),
             locale.toString(static_cast<qulonglong>(releases)));
}

QString catalogCountText(const std::optional<library::SoftwareLibraryCatalog>& catalog,
                         const QLocale& locale) {
    return catalog ? catalogCountText(catalog->titles.size(), catalog->releaseCount(), locale) : QString();
}

// An empty optional differs from one that holds a value, so a release that installs while the
// detail pane shows none also counts. Installing "a" while "a" is shown gives false, as does no
// installation at all.
bool showsInstallationProgress(const std::optional<std::string>& installingReleaseID,
                               const std::optional<std::string>& shownReleaseID) {
    return installingReleaseID && installingReleaseID != shownReleaseID;
}

// Searches the titles' releases in order and stops at the first matching id. The general word
// "software" stays when there is no catalog, when no release has that id, or when the matching
// release's metadata has no title string.
QString installingText(const std::optional<library::SoftwareLibraryCatalog>& catalog,
                       const std::string& releaseID) {
    QString title = QStringLiteral("software");
    if (catalog) {
        for (const auto& t : catalog->titles) {
            for (const auto& release : t.releases()) {
                if (release.id == releaseID) {
                    if (auto name = release.metadata["title"].string()) {
                        title = QString::fromStdString(*name);
                    }
                    return QStringLiteral("Installing %1\u2026").arg(title);
                }
            }
        }
    }
    return QStringLiteral("Installing %1\u2026").arg(title);
}

std::optional<LaunchBanner> launchBanner(const std::optional<QString>& error,
                                         const std::optional<QString>& message) {
    // Only presence is tested, so an error with an empty text still hides the message.
    if (error) {
        return LaunchBanner{true, *error};
    }
    if (message) {
        return LaunchBanner{false, *message};
    }
    return std::nullopt;
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<ScopeRow>& scopeRows() {
    using Scope = LibraryBrowseQuery::Scope;
    static const std::vector<ScopeRow> rows{
        {Scope::showcase, QStringLiteral("Cover Collection"), QStringLiteral("rectangle.grid.2x2"),
         QStringLiteral("library-scope-showcase")},
        {Scope::started, QStringLiteral("Getting Started"), QStringLiteral("sparkles"),
         QStringLiteral("library-scope-getting-started")},
        {Scope::all, QStringLiteral("All Software"), QStringLiteral("books.vertical"),
         QStringLiteral("library-scope-all")},
        {Scope::favorites, QStringLiteral("Favorites"), QStringLiteral("heart"),
         QStringLiteral("library-scope-favorites")},
        {Scope::installed, QStringLiteral("Installed"), QStringLiteral("internaldrive"),
         QStringLiteral("library-scope-installed")},
        {Scope::personal, QStringLiteral("Personal Library"), QStringLiteral("lock.rectangle.stack"),
         QStringLiteral("library-scope-personal")},
    };
    return rows;
}

// A scope row is highlighted only while neither a folder nor a type narrows the query; otherwise
// the scope is still in force, but the highlight belongs to the folder or type row.
bool scopeSelected(const LibraryBrowseQuery& query, LibraryBrowseQuery::Scope scope) {
    return query.scope == scope && query.category.empty() && query.softwareType.empty();
}

// An empty type matches a query without a type filter, so a row needs a real value here; the same
// goes for folderSelected().
bool typeSelected(const LibraryBrowseQuery& query, const std::string& type) {
    return query.softwareType == type;
}

bool folderSelected(const LibraryBrowseQuery& query, const std::string& folder) {
    return query.category == folder;
}

QString typeLabel(const std::string& type) {
    return QString::fromStdString(library::SoftwareLibraryOwnedGame::categoryLabel(type));
}

int filtersHeight(bool advancedExpanded) {
    return advancedExpanded ? 460 : 340;
}

QPoint filtersOrigin(const QRect& anchor, const QSize& size, const QRect& screen) {
    int x = anchor.left() + (anchor.width() - size.width()) / 2;
    // QRect::right() is the last pixel inside, so the edge lies at right() + 1. A button at x 100,
    // 40 wide, with a popover of 370 starts at 100 - 165 = -65 and is moved to 0 on a screen that
    // begins at 0.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    int y = anchor.bottom() + 1;
    // It opens above only when it overflows below and fits completely above. On a screen from 0 to
    // 800, with a button at y 600, 30 high, and a popover of 460, the bottom would be 630 + 460 =
    // 1090, so y becomes 600 - 460 = 140.
    if (y + size.height() > screen.bottom() + 1 && anchor.top() - size.height() >= screen.top()) {
        y = anchor.top() - size.height();
    }
    // With room on neither side the popover slides up over the button until its bottom fits. The
    // outer max decides last, so one taller than the screen keeps its top edge visible and runs
    // off the bottom.
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    return {x, y};
}

QString systemName(const std::string& system) {
    return libraryBrowser::systemName(system);
}

std::vector<std::string> systemValues(const std::optional<library::SoftwareLibraryCatalog>& catalog) {
    // The set removes duplicates and sorts by character code, which puts capitals before small
    // letters. Without a catalog the result is empty, and the picker then offers only "All
    // systems".
    std::set<std::string> values;
    if (catalog) {
        for (const auto& title : catalog->titles) {
            for (const auto& release : title.releases()) {
                values.insert(release.metadata["system"].string().value_or("unknown"));
            }
        }
    }
    return {values.begin(), values.end()};
}

namespace {

// Puts the "no filter" entry first, then the values in the order given. A value missing from the
// label map is shown as it is, so the option never disappears for want of a label.
std::vector<FilterOption> labelled(const QString& first, const std::vector<std::string>& values,
                                   const std::map<std::string, std::string>& labels) {
    std::vector<FilterOption> options{{std::string(), first}};
    for (const std::string& value : values) {
        auto found = labels.find(value);
        options.push_back({value, QString::fromStdString(found == labels.end() ? value : found->second)});
    }
    return options;
}

} // namespace

std::vector<FilterOption> softwareTypeOptions(const std::vector<std::string>& softwareTypes) {
    std::vector<FilterOption> options{{std::string(), QStringLiteral("All types")}};
    for (const std::string& type : softwareTypes) {
        options.push_back({type, typeLabel(type)});
    }
    return options;
}

std::vector<FilterOption> systemOptions(const std::vector<std::string>& systems) {
    std::vector<FilterOption> options{{std::string(), QStringLiteral("All systems")}};
    for (const std::string& system : systems) {
        options.push_back({system, systemName(system)});
    }
    return options;
}

std::vector<FilterOption> environmentOptions() {
    return labelled(QStringLiteral("All environments"), {"basic", "disk-basic", "os9", "unknown"},
                    LibraryBrowseQuery::environmentLabels());
}

// The left-hand strings are what the picker writes into the query, and refresh() finds the
// selected entry by comparing with them; the labels are display text and play no part in that.
std::vector<FilterOption> evidenceOptions() {
    return {{std::string(), QStringLiteral("All titles")},
            {"checked", QStringLiteral("Yarrow Rozo spot-checked")},
            {"manual", QStringLiteral("Manual setup")},
            {"notes", QStringLiteral("Has compatibility notes")}};
}

std::vector<FilterOption> processorOptions() {
    return labelled(QStringLiteral("Any processor"), {"6309", "either", "unknown"},
                    LibraryBrowseQuery::processorLabels());
}

std::vector<FilterOption> hardwareOptions() {
    return labelled(QStringLiteral("Any hardware"), {"speech-sound", "orchestra90", "joystick"},
                    LibraryBrowseQuery::hardwareLabels());
}

std::vector<FilterOption> hardwareUseOptions() {
    return labelled(QStringLiteral("Any reported use"), {"required", "optional", "unspecified"},
                    LibraryBrowseQuery::hardwareUseLabels());
}

std::vector<FilterOption> displayOptions() {
    return labelled(QStringLiteral("Any display features"), {"semigraphics", "SG-8", "SG-12", "SG-24"},
                    LibraryBrowseQuery::displayLabels());
}

// The raw value serves as both label and key: the picker stores it, and sortNamed() turns it back
// into a sort, so rewording the label alone means separating the two here.
std::vector<FilterOption> sortOptions() {
    std::vector<FilterOption> options;
    for (const auto sort : LibraryBrowseQuery::allSorts()) {
        const std::string raw = LibraryBrowseQuery::rawValue(sort);
        options.push_back({raw, QString::fromStdString(raw)});
    }
    return options;
}

// Works on its own copy, which the caller hands back to the model. A query with "joystick" and
// "required" given "orchestra90" ends with "orchestra90" and no use; choosing the same hardware
// again empties the use too.
LibraryBrowseQuery withHardware(LibraryBrowseQuery query, const std::string& hardware) {
    query.hardware = hardware;
    query.hardwareUse.clear();
    return query;
}

} // namespace libraryPresenter
