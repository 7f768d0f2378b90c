/*
 * Keeps the software catalog on display, fetched from the companion, and derives the rows the
 * browser shows from it. load() gets the first snapshot, and monitorCompanionCatalog() then polls
 * and fetches another when the guard asks for it; both pass it to acceptCompanion(), which decodes
 * it on a worker and swaps catalog, index, categories and types in together. A change of query,
 * choices or catalog leads to filter(), which starts a pass that waits briefly, computes on a
 * worker and publishes if no newer pass has begun. The guard is shared with the installations and
 * the saved choices, so all of them work against the same revision.
 */
#include "library/SoftwareLibraryModel.h"

#include <QCoro/QCoroFuture>
#include <algorithm>
#include <set>
#include <utility>

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryRevisionAccess.h"
#include "library/LibraryFailureText.h"
#include "library/LibraryJSON.h"
#include "library/LibraryPause.h"
#include "platform/OffThread.h"
#include "platform/UserMessage.h"

namespace library {

namespace {
using Operation = CompanionLibraryRequest::Operation;

// A snapshot's catalog made ready for display off the main thread: decoded and checked once from the
// value the link read, reduced to the releases usable as disks here, with its search index and
// category tree.
struct PreparedCatalog {
    // Shared and constant, so a filter pass can keep reading the old catalog while the model
    // already shows a new one.
    std::shared_ptr<const std::optional<SoftwareLibraryCatalog>> catalog;
    std::shared_ptr<const LibrarySearchIndex> index;
    std::vector<LibraryCategory> categories;
    std::vector<std::string> softwareTypes;
    SoftwareLibraryState::UsableIDs usable;
};

// The set removes types that occur in several releases and sorts the rest, so the resulting list
// has a stable order.
std::vector<std::string> softwareTypesOf(const std::optional<SoftwareLibraryCatalog>& catalog) {
    std::set<std::string> types; // UTF-8 byte order is code point order
    if (catalog) {
        for (const auto& title : catalog->titles) {
            for (const auto& release : title.releases()) {
                for (auto& type : LibraryBrowseQuery::types(release, title.releases())) {
                    types.insert(std::move(type));
                }
            }
        }
    }
    return {types.begin(), types.end()};
}

// The job holds the parsed snapshot (tens of MiB of JSON values) and lets go of it on its worker.
QFuture<common::Outcome<PreparedCatalog>> prepareCatalogJob(CompanionJSON::Value catalogJSON,
                                                            std::string downloadHost) {
    // The worker gets its own values and never touches the model, which may be gone before the job
    // ends.
    return platform::offThread(platform::WorkPool::compute(), [catalogJSON = std::move(catalogJSON),
                                                               downloadHost = std::move(downloadHost)] {
        PreparedCatalog prepared;
        // Filled through a pointer to a changeable value and handed over as constant at the end.
        // The reduction to usable disks happens first, so index, categories, types and usable ids
        // all describe the same reduced catalog.
        auto catalog = std::make_shared<std::optional<SoftwareLibraryCatalog>>(
            SoftwareLibraryCatalog::decode(catalogJSON, downloadHost).companionDisksOnly());
        prepared.index = std::make_shared<const LibrarySearchIndex>((*catalog)->titles);
        prepared.categories = LibraryCategory::tree((*catalog)->categories(), "");
        prepared.softwareTypes = softwareTypesOf(*catalog);
        prepared.usable = SoftwareLibraryState::UsableIDs::of(**catalog);
        prepared.catalog = std::move(catalog);
        return prepared;
    });
}

QFuture<common::Outcome<std::vector<LibraryBrowseRow>>>
rowsJob(std::shared_ptr<const std::optional<SoftwareLibraryCatalog>> catalog, LibraryBrowseQuery query,
        std::set<std::string> favorites, std::set<std::string> installed,
        std::shared_ptr<const LibrarySearchIndex> index) {
    // The arguments are moved into the job, so the rows come from one consistent snapshot,
    // whatever the model changes meanwhile.
    return platform::offThread(
        platform::WorkPool::compute(),
        [catalog = std::move(catalog), query = std::move(query), favorites = std::move(favorites),
         installed = std::move(installed), index = std::move(index)] {
            // Gives the reference below something lasting to bind to when there is no catalog yet;
            // the query then still runs, over no titles.
            static const std::vector<SoftwareLibraryTitle> none;
            const std::vector<SoftwareLibraryTitle>& titles = catalog && *catalog ? (*catalog)->titles : none;
            // The index belongs to the same catalog as the titles, since both are swapped in
            // together; without one the query is applied to the titles alone.
            return index ? query.apply(titles, favorites, installed, *index)
                         : query.apply(titles, favorites, installed);
        });
}

// Lets go of what a value holds on a worker: freeing a whole catalog takes milliseconds.
template <typename T> void releaseOnWorker(T value) {
    (void)platform::offThread(platform::WorkPool::compute(), [held = std::move(value)] {});
}

} // namespace

SoftwareLibraryModel::SoftwareLibraryModel(std::shared_ptr<CompanionLibraryAccess> companion,
                                           InsertDiskSet onInsertDiskSet, InsertDisk onInsertDisk,
                                           common::Scheduler& scheduler, LibraryHosts hosts, QObject* parent)
    : QObject(parent), scheduler_(&scheduler), hosts_(std::move(hosts)),
      guard_(std::make_shared<CompanionLibraryRevisionAccess>(std::move(companion))) {
    // The guard must exist by now, because the installations and the saved choices are both built
    // around it.
    installations_ = std::make_unique<LibraryInstallations>(*this, guard_, std::move(onInsertDiskSet),
                                                            std::move(onInsertDisk), scheduler);
    manual_ = std::make_unique<SoftwareLibraryManualModel>(nullptr, hosts_);
    state_ = std::make_unique<SoftwareLibraryState>(guard_);
    artworkDirectory_ = state_->directory();
    // A change of the choices redraws the model's views and recomputes the rows, one turn later.
    connect(
        state_.get(), &SoftwareLibraryState::changed, this,
        [this] {
            emit changed();
            filter();
        },
        Qt::QueuedConnection);
}

// Ends a pass that is waiting or computing. The coroutines still under way notice through their
// weak pointers that the model is gone.
SoftwareLibraryModel::~SoftwareLibraryModel() {
    if (passCancel_) {
        passCancel_->cancel();
    }
}

// Each call makes a new access that carries the token of the revision displayed at that moment, or
// none before the first snapshot. One handed out earlier does not take over a later token.
std::shared_ptr<CompanionLibraryAccess> SoftwareLibraryModel::presentationCompanionAccess() const {
    if (!guard_) {
        return nullptr;
    }
    return std::make_shared<PinnedCompanionLibraryAccess>(
        guard_, revision_ ? std::optional<common::Uuid>(revision_->token) : std::nullopt);
}

SoftwareLibraryCatalog SoftwareLibraryModel::combinedCatalog() const {
    // Returns a copy of the whole catalog. The double dereference relies on catalog_ being either
    // null or a pointer to a filled optional, which holds because acceptCompanion() is where it is
    // set and the prepared optional always has a value.
    return catalog_ ? **catalog_ : SoftwareLibraryCatalog{};
}

// The common way to the companion for load and refresh. The model is not touched after the wait,
// so the callers test their own weak pointer before they go on.
QCoro::Task<CompanionLibraryResponse> SoftwareLibraryModel::request(CompanionLibraryRequest request) {
    // The guard stays alive for the whole request, even if the model goes away meanwhile.
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    QCoro::Task<CompanionLibraryResponse> call = guard->libraryRequest(std::move(request));
    CompanionLibraryResponse answer = co_await call;
    co_return answer;
}

// Puts a snapshot on display in a fixed order: decode, record the revision, swap, tell the
// listeners, then update the choices and the rows. A companion error is thrown for the caller to
// report; an answer without a snapshot changes nothing.
QCoro::Task<> SoftwareLibraryModel::acceptCompanion(CompanionLibraryResponse response) {
    if (response.errorMessage) {
        throw CompanionLibraryFailure(*response.errorMessage);
    }
    if (!response.snapshot) {
        co_return;
    }
    QPointer<SoftwareLibraryModel> self(this);
    // Decoded before the guard records the revision as displayed, so a catalog that fails its checks
    // changes nothing.
    // The parsed catalog goes to the job (the rest of the snapshot stays for the choices).
    QCoro::Task<common::Outcome<PreparedCatalog>> job =
        platform::outcomeOf(prepareCatalogJob(std::move(response.snapshot->catalog), hosts_.download));
    common::Outcome<PreparedCatalog> outcome = co_await job;
    if (!self) {
        co_return;
    }
    PreparedCatalog prepared = std::move(outcome).take();
    guard_->display(response);
    // Compared before revision_ is overwritten on the next line, otherwise the two would always be
    // equal and the installations would never hear of a change.
    const bool newRevision = revision_ != response.catalogRevision;
    revision_ = response.catalogRevision;
    // What the catalog on display replaces is freed on a worker.
    std::swap(catalog_, prepared.catalog);
    std::swap(searchIndex_, prepared.index);
    std::swap(categories_, prepared.categories);
    std::swap(softwareTypes_, prepared.softwareTypes);
    emit changed();
    // A snapshot that repeats the displayed revision still refreshes the data, but does not count
    // as a change for the installations.
    if (newRevision) {
        installations_->catalogRevisionChanged();
    }
    // The usable ids were not swapped and are moved out here, before the rest of prepared is given
    // away on the next line.
    state_->applyRemoteSnapshot(*response.snapshot, std::move(prepared.usable));
    releaseOnWorker(std::move(prepared));
    // The rows still come from the former catalog at this point; a new pass replaces them.
    filter();
}

QCoro::Task<> SoftwareLibraryModel::load() {
    // Once a catalog is there this returns at once, and later updates come through
    // refreshCompanionCatalog(). A failed load leaves the catalog empty, so it may simply be
    // called again.
    if (catalog_ || loading_) {
        co_return;
    }
    QPointer<SoftwareLibraryModel> self(this);
    loading_ = true;
    error_.reset();
    emit changed();
    std::exception_ptr failure;
    try {
        CompanionLibraryRequest snapshot = CompanionLibraryRequest::forOperation(Operation::snapshot);
        QCoro::Task<CompanionLibraryResponse> call = request(std::move(snapshot));
        CompanionLibraryResponse answer = co_await call;
        if (self) {
            QCoro::Task<> accepting = acceptCompanion(std::move(answer));
            co_await accepting;
        }
    } catch (...) { // the task's entry: the failure is reported below, as the model's error or notice
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        error_ = userMessage(failure);
    } else if (!catalog_) {
        error_ = missingCatalogText;
    }
    // Cleared after a failed load as well, so this state does not outlast the attempt.
    recoveringInstallations_ = false;
    loading_ = false;
    emit changed();
    // Needed even though acceptCompanion() has just started a pass: publishRows() leaves the
    // selection alone while loading_ is set. This pass replaces that one and runs with loading_
    // cleared.
    filter();
}

// Runs until it is cancelled or the model goes away. The first turn starts at once, later ones
// after the poll interval. Load and refresh keep their failures to themselves as an error or
// notice, so a failed turn does not end the loop.
QCoro::Task<> SoftwareLibraryModel::monitorCompanionCatalog(common::CancellationToken cancel,
                                                            std::function<QCoro::Task<>()> onRefresh) {
    QPointer<SoftwareLibraryModel> self(this);
    common::Scheduler* scheduler = scheduler_;
    bool first = true;
    while (self && !cancel.isCancelled()) {
        if (!first) {
            LibraryPause pause(*scheduler, pollInterval, cancel);
            bool stopped = false;
            // Cancelling the pause arrives as an exception; it is turned into a flag here so that
            // it ends the loop quietly instead of leaving the task as a failure.
            try {
                co_await pause;
            } catch (const common::OperationCancelled&) {
                stopped = true;
            }
            if (stopped || !self) {
                break;
            }
        }
        // The first turn goes to load(), which does nothing if a catalog is already there. Later
        // turns load again as long as there is none, and refresh once there is one.
        if (first || !self->catalog_) {
            QCoro::Task<> loading = self->load();
            co_await loading;
        } else {
            QCoro::Task<> refreshing = self->refreshCompanionCatalog();
            co_await refreshing;
        }
        first = false;
        // The callback runs after each turn, whether or not the catalog changed, and is waited for
        // before the next pause begins.
        if (self && onRefresh) {
            QCoro::Task<> step = onRefresh();
            co_await step;
        }
    }
}

// Asks for the status first, which is small next to a snapshot, and fetches the snapshot only when
// the guard then finds the display out of date. A second call while one is running returns at
// once.
QCoro::Task<> SoftwareLibraryModel::refreshCompanionCatalog() {
    if (!guard_ || !guard_->supportsRevisions() || refreshing_) {
        co_return;
    }
    QPointer<SoftwareLibraryModel> self(this);
    // A reference of its own, so the guard can still be asked after the wait even if the model has
    // been destroyed.
    const std::shared_ptr<CompanionLibraryRevisionAccess> guard = guard_;
    refreshing_ = true;
    std::exception_ptr failure;
    try {
        // The status answer serves the guard alone, which takes the latest revision from it.
        CompanionLibraryRequest status = CompanionLibraryRequest::forOperation(Operation::status);
        QCoro::Task<CompanionLibraryResponse> asking = request(std::move(status));
        co_await asking;
        if (self && guard->needsRefresh()) {
            CompanionLibraryRequest snapshot = CompanionLibraryRequest::forOperation(Operation::snapshot);
            QCoro::Task<CompanionLibraryResponse> fetching = self->request(std::move(snapshot));
            CompanionLibraryResponse answer = co_await fetching;
            if (self) {
                QCoro::Task<> accepting = self->acceptCompanion(std::move(answer));
                co_await accepting;
            }
        }
    } catch (...) { // the task's entry: the failure is reported below, as the model's error or notice
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    // Success removes an earlier notice, including one left by a failed filter pass. A cancelled
    // refresh leaves the notice as it was, since it says nothing about the catalog.
    if (!failure) {
        catalogNotice_.reset();
    } else if (!isCancellation(failure)) {
        catalogNotice_ = userMessage(failure);
    }
    // Reached after success and failure alike, because the handler above catches everything;
    // otherwise one failure would block all later refreshes.
    refreshing_ = false;
    emit changed();
}

// The installations stop before the choices are flushed, so a choice changed while they wind down
// is still covered by the flush. The model may go away during the first wait, hence the test
// between the two.
QCoro::Task<> SoftwareLibraryModel::shutdown() {
    QPointer<SoftwareLibraryModel> self(this);
    QCoro::Task<> stopping = installations_->stop();
    co_await stopping;
    if (!self) {
        co_return;
    }
    QCoro::Task<> flushing = state_->flush();
    co_await flushing;
}

std::optional<common::Uuid> SoftwareLibraryModel::displayedToken() const {
    return revision_ ? std::optional<common::Uuid>(revision_->token) : std::nullopt;
}

// Searches the whole catalog on display, not just the filtered rows. Id and package hash must both
// match: a release whose id is still listed but with another package is no longer current.
bool SoftwareLibraryModel::isCurrentCompanionRelease(const SoftwareLibraryRelease& release) const {
    if (!catalog_) {
        return false;
    }
    for (const auto& title : (*catalog_)->titles) {
        for (const auto& shown : title.releases()) {
            if (shown.id == release.id && shown.packageSHA256 == release.packageSHA256) {
                return true;
            }
        }
    }
    return false;
}

// An equal query is ignored, so setting the same one again neither redraws the views nor starts a
// pass.
void SoftwareLibraryModel::setQuery(const LibraryBrowseQuery& query) {
    if (query == query_) {
        return;
    }
    query_ = query;
    emit changed();
    filter();
}

// Starts no pass, as the selection does not affect which rows are shown; publishRows() calls this
// to correct a selection that has vanished.
void SoftwareLibraryModel::setSelection(const std::optional<std::string>& selection) {
    if (selection == selection_) {
        return;
    }
    selection_ = selection;
    emit changed();
}

// Replaces the running pass with a new one over the current state. The old pass is both cancelled
// and outnumbered, so its rows cannot overwrite newer ones whichever of the two ends first.
void SoftwareLibraryModel::filter() {
    if (passCancel_) {
        passCancel_->cancel();
    }
    passCancel_ = std::make_unique<common::CancellationSource>();
    const int number = ++generation_;
    std::set<std::string> installed;
    for (const auto& [releaseID, installation] : state_->installedReleases()) {
        installed.insert(releaseID);
    }
    filtering_ = true;
    emit changed();
    // The pass works on copies and shared constant data taken now. A later change is not seen by
    // it, so code that changes an input has to call filter() again.
    runFilterPass(QPointer<SoftwareLibraryModel>(this), scheduler_, number, catalog_, query_,
                  state_->favoriteTitleIDs(), std::move(installed), searchIndex_, passCancel_->token());
}

QCoro::Task<> SoftwareLibraryModel::runFilterPass(
    QPointer<SoftwareLibraryModel> self, common::Scheduler* scheduler, int number,
    std::shared_ptr<const std::optional<SoftwareLibraryCatalog>> catalog, LibraryBrowseQuery query,
    std::set<std::string> favorites, std::set<std::string> installed,
    std::shared_ptr<const LibrarySearchIndex> index, common::CancellationToken cancel) {
    // The pause gathers quick changes: with three queries set within it, the first two passes are
    // cancelled while waiting, and just the third computes rows.
    LibraryPause pause(*scheduler, filterPause, cancel);
    std::exception_ptr failure;
    try {
        co_await pause;
        if (!self) {
            co_return;
        }
        ++self->rowComputations_;
        // Read before the query is moved into the job; publishRows() needs the scope the rows were
        // computed for, not the one chosen since.
        const LibraryBrowseQuery::Scope scope = query.scope;
        QCoro::Task<std::vector<LibraryBrowseRow>> job =
            platform::valueOf(rowsJob(std::move(catalog), std::move(query), std::move(favorites),
                                      std::move(installed), std::move(index)));
        std::vector<LibraryBrowseRow> rows = co_await job;
        if (self && !cancel.isCancelled()) {
            self->publishRows(number, scope, std::move(rows));
        }
    } catch (...) { // the pass is launched unawaited: its failure is reported here, as the model's notice
        failure = std::current_exception();
    }
    // A cancelled pass ends without a word and leaves filtering_ set, because the pass that
    // replaced it will clear it.
    if (failure && self && !cancel.isCancelled() && !isCancellation(failure)) {
        self->filterFailed(number, failure);
    }
}

void SoftwareLibraryModel::filterFailed(int number, const std::exception_ptr& failure) {
    if (generation_ != number) {
        return; // a newer pass runs
    }
    // The rows shown stay; the spinner stops and the notice says why the list did not change.
    filtering_ = false;
    catalogNotice_ = userMessage(failure);
    emit changed();
}

void SoftwareLibraryModel::publishRows(int number, LibraryBrowseQuery::Scope scope,
                                       std::vector<LibraryBrowseRow> rows) {
    if (generation_ != number) {
        return; // a newer pass runs
    }
    // The new rows are in place before the old ones are given away and before listeners are told,
    // so rows_ is not null from here on.
    SharedRows replaced =
        std::exchange(rows_, std::make_shared<const std::vector<LibraryBrowseRow>>(std::move(rows)));
    releaseOnWorker(std::move(replaced)); // freed there unless a view still holds them
    filtering_ = false;
    emit changed();
    // Keep the selection on a shown row: the first row, or none when nothing is shown.
    const bool upkeep = !loading_ && (catalog_ || scope == LibraryBrowseQuery::Scope::personal ||
                                      (selection_ && selection_->starts_with("personal:")) ||
                                      (!selection_ && !rows_->empty()));
    // Leaves the selection alone during a load. The same goes for the time before the first
    // catalog: a selected catalog title is then missing from the rows merely because nothing has
    // arrived yet, and clearing it would lose the user's place.
    if (!upkeep) {
        return;
    }
    const bool shown =
        selection_ && std::any_of(rows_->begin(), rows_->end(),
                                  [this](const LibraryBrowseRow& row) { return row.id() == *selection_; });
    // With rows A and B and the selection C, A becomes selected; with no rows the selection is
    // cleared. A selection that is still shown stays, wherever its row has moved.
    if (!shown) {
        setSelection(rows_->empty() ? std::nullopt : std::optional<std::string>(rows_->front().id()));
    }
}

} // namespace library
