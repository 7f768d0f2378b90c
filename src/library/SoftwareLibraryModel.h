#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Companion/CompanionLibraryAccess.h"
#include "common/CancellationToken.h"
#include "common/Scheduler.h"
#include "library/LibraryBrowseQuery.h"
#include "library/LibraryBrowseRow.h"
#include "library/LibraryCategory.h"
#include "library/LibraryDownloadHost.h"
#include "library/LibraryInstallations.h"
#include "library/LibraryMediaChoice.h"
#include "library/LibrarySearchIndex.h"
#include "library/LibraryTask.h"
#include "library/SoftwareLibraryCatalog.h"
#include "library/SoftwareLibraryManualModel.h"
#include "library/SoftwareLibraryState.h"

class CompanionLibraryRevisionAccess;

namespace library {

// The model behind one library window, split in two sides. This is the catalog side: the catalog the
// companion application sends (reduced to the releases usable as disks here), the browse query and the
// rows it selects, the category tree and the software types, the selection, and the user's choices.
// The installations side (installing, removing, preparing and inserting disks) is the object it owns
// as installations(), with a change signal of its own. Every request to the companion goes through one
// catalog-revision guard, shared with the choices and the installations side. The catalog is loaded
// once and then kept current by a poll every 5 seconds that asks for the revision and fetches a
// snapshot only when it changed. Rows are computed off the main thread after a 90 ms pause that lets
// bursts of changes collapse into one pass. Main thread only; `changed` follows every change of a
// value published by the catalog side.
class SoftwareLibraryModel : public QObject {
    Q_OBJECT

  public:
    using InsertDisk = LibraryInstallations::InsertDisk;
    using InsertDiskSet = LibraryInstallations::InsertDiskSet;

    static constexpr std::chrono::milliseconds pollInterval{5000};
    static constexpr std::chrono::milliseconds filterPause{90};
    static inline const QString missingCatalogText =
        QStringLiteral("Yarrow Rozo did not return its disk catalog.");

    // Sends nothing. `scheduler` times the poll and the filter pause (a stepped one in tests); the
    // catalog's project-owned files must lie on the download host of `hosts`.
    SoftwareLibraryModel(std::shared_ptr<CompanionLibraryAccess> companion, InsertDiskSet onInsertDiskSet,
                         InsertDisk onInsertDisk, common::Scheduler& scheduler, LibraryHosts hosts = {},
                         QObject* parent = nullptr);
    ~SoftwareLibraryModel() override;

    SoftwareLibraryState& state() { return *state_; }
    const SoftwareLibraryState& state() const { return *state_; }
    const QString& artworkDirectory() const { return artworkDirectory_; }
    // The window's one manual reader model, kept for the model's lifetime.
    SoftwareLibraryManualModel& manual() { return *manual_; }
    // The installations side, kept for the model's lifetime.
    LibraryInstallations& installations() { return *installations_; }
    const LibraryInstallations& installations() const { return *installations_; }
    const std::optional<SoftwareLibraryCatalog>& catalog() const { return catalog_ ? *catalog_ : noCatalog; }
    const std::vector<LibraryBrowseRow>& rows() const { return *rows_; }
    // The same rows as one shared value that is never changed: a view keeps it instead of a copy,
    // and a new result replaces the pointer.
    using SharedRows = std::shared_ptr<const std::vector<LibraryBrowseRow>>;
    const SharedRows& sharedRows() const { return rows_; }
    const std::vector<std::string>& softwareTypes() const { return softwareTypes_; }
    const std::vector<LibraryCategory>& categories() const { return categories_; }
    bool loading() const { return loading_; }
    bool filtering() const { return filtering_; }
    const std::optional<QString>& error() const { return error_; }
    const LibraryBrowseQuery& query() const { return query_; }
    const std::optional<std::string>& selection() const { return selection_; }
    const QString& layout() const { return layout_; }
    const std::optional<CompanionCatalogRevision>& companionCatalogRevision() const { return revision_; }
    const std::optional<QString>& companionCatalogNotice() const { return catalogNotice_; }
    bool companionRefreshing() const { return refreshing_; }
    // Until the first load has ended, the installations the companion reports are not known yet.
    bool recoveringInstallations() const { return recoveringInstallations_; }
    bool isDiskCompanion() const { return guard_ != nullptr; }
    const std::shared_ptr<CompanionLibraryRevisionAccess>& companionAccess() const { return guard_; }
    // Requests pinned to the catalog revision on screen now (for artwork and manual views).
    std::shared_ptr<CompanionLibraryAccess> presentationCompanionAccess() const;
    // The catalog, or an empty one while none is loaded.
    SoftwareLibraryCatalog combinedCatalog() const;

    // Requests the catalog once, unless one is loaded or a load runs.
    QCoro::Task<> load();
    // Loads, then refreshes every 5 seconds until `cancel` fires; `onRefresh` runs after each pass.
    QCoro::Task<> monitorCompanionCatalog(common::CancellationToken cancel,
                                          std::function<QCoro::Task<>()> onRefresh = {});
    // One refresh pass: asks for the revision and fetches a snapshot when it changed.
    QCoro::Task<> refreshCompanionCatalog();
    // Ends the installations side's tasks, then waits until the choices have been sent.
    QCoro::Task<> shutdown();

    // Takes over the snapshot of a response; throws CompanionLibraryFailure (the companion's message),
    // the guard's CompanionCatalogFailure, or the catalog's decoding failure, changing nothing then.
    QCoro::Task<> acceptCompanion(CompanionLibraryResponse response);
    // Starts a filter pass (the newest pass cancels the one still pausing).
    void filter();

    // The query changes start a filter pass.
    void setQuery(const LibraryBrowseQuery& query);
    void setSelection(const std::optional<std::string>& selection);

    // Browsing (the library window's sidebar, search field, filters and detail pane).
    void setLayout(const QString& layout); // "Shelf" or "Table"
    // Scope and category set, software type cleared.
    void browse(LibraryBrowseQuery::Scope scope, const std::string& category);
    // Scope "all", category cleared, software type set.
    void browseType(const std::string& softwareType);
    // The selected title's row, and the release shown for it (its preferred release when that one
    // matches the query, else the first matching one); nullptr when none.
    const LibraryBrowseRow* selectedRow() const;
    const SoftwareLibraryRelease* selectedRelease() const;
    // Makes the release the selected title's preferred one and relaxes the query until it is shown.
    void chooseRelease(const std::string& releaseID);
    // Entering text leaves other scopes for "search" (filters and category cleared, sort kept);
    // blank text in "search" returns to "all". The text is kept as typed.
    void setSearchText(const std::string& text);
    // Clears every filter; scope, text, category and sort stay.
    void clearFilters();
    // Whether the displayed catalog holds this release with the same package digest.
    bool isCurrentCompanionRelease(const SoftwareLibraryRelease& release) const;
    // The token of the catalog revision on display.
    std::optional<common::Uuid> displayedToken() const;
    // The top visible row and scroll offset (0 to 1), kept in memory only.
    void rememberBrowsePosition(const std::optional<std::string>& id, double offset);
    const std::optional<std::string>& browseTopID() const { return browseTopID_; }
    double browseOffset() const { return browseOffset_; }

    // Row computations started so far (tests count them).
    int rowComputations() const { return rowComputations_; }

  signals:
    void changed();

  private:
    static QCoro::Task<>
    runFilterPass(QPointer<SoftwareLibraryModel> self, common::Scheduler* scheduler, int number,
                  std::shared_ptr<const std::optional<SoftwareLibraryCatalog>> catalog,
                  LibraryBrowseQuery query, std::set<std::string> favorites, std::set<std::string> installed,
                  std::shared_ptr<const LibrarySearchIndex> index, common::CancellationToken cancel);
    // Ends the pass number that failed: the spinner stops and the failure is the notice.
    void filterFailed(int number, const std::exception_ptr& failure);
    void publishRows(int number, LibraryBrowseQuery::Scope scope, std::vector<LibraryBrowseRow> rows);
    QCoro::Task<CompanionLibraryResponse> request(CompanionLibraryRequest request);

    common::Scheduler* scheduler_;
    LibraryHosts hosts_;
    std::unique_ptr<SoftwareLibraryState> state_;
    std::unique_ptr<SoftwareLibraryManualModel> manual_;
    QString artworkDirectory_;
    // The catalog on display, never changed once shown: filter passes read it on their worker without
    // a copy, and a catalog replaced by a newer one is freed on a worker. Null while none is shown.
    std::shared_ptr<const std::optional<SoftwareLibraryCatalog>> catalog_;
    static inline const std::optional<SoftwareLibraryCatalog> noCatalog;
    std::shared_ptr<const LibrarySearchIndex> searchIndex_;
    SharedRows rows_ = std::make_shared<const std::vector<LibraryBrowseRow>>();
    std::vector<std::string> softwareTypes_;
    std::vector<LibraryCategory> categories_;
    bool loading_ = false;
    bool filtering_ = false;
    std::optional<QString> error_;
    LibraryBrowseQuery query_;
    std::optional<std::string> selection_;
    QString layout_ = QStringLiteral("Shelf");
    std::shared_ptr<CompanionLibraryRevisionAccess> guard_;
    std::optional<CompanionCatalogRevision> revision_;
    std::optional<QString> catalogNotice_;
    bool refreshing_ = false;
    bool recoveringInstallations_ = true;
    std::unique_ptr<LibraryInstallations> installations_;
    std::optional<std::string> browseTopID_;
    double browseOffset_ = 0;
    std::unique_ptr<common::CancellationSource> passCancel_;
    int generation_ = 0;
    int rowComputations_ = 0;
};

} // namespace library
