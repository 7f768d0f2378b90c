/*
 * Applies a user's choice locally, queues it for the companion and later takes over the choices
 * its answer carries. `toggleFavorite` and `selectRelease` change the maps and emit `changed`
 * before `sendRemote` numbers and queues the request; a single `sendPending` coroutine then
 * empties the queue. Snapshots from answers and from `applyRemoteSnapshot` both end in
 * `applyChoices`, which filters them by the ids in `usable_`. `sending_` ties these together: it
 * is true from the first queued request until the queue is empty, and `flush` waits on it.
 */
#include "library/SoftwareLibraryState.h"
#include "platform/UserMessage.h"

#include <QCoreApplication>
#include <QTimer>

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionLibraryRevisionAccess.h"
#include "common/FileFailure.h"
#include "common/PrivateTemporaryFolder.h"

namespace library {

namespace {
using Operation = CompanionLibraryRequest::Operation;

// The folder under the user's private temporary folder that holds the library's presentation
// files (artwork and manual caches); empty when no private folder can be had.
QString presentationFolder() {
    try {
        return QString::fromStdString(common::privateTemporaryFolder()) +
               QStringLiteral("/YarrowCompanionPresentation");
    } catch (const common::FileFailure&) {
        return {};
    }
}

} // namespace

// A coroutine waiting in flush() for the change requests to be answered.
struct SoftwareLibraryState::FlushWaiter {
    SoftwareLibraryState* state;
    // When nothing is being sent the coroutine goes on at once; otherwise its handle is stored
    // until `wakeFlushWaiters` takes it.
    bool await_ready() const { return !state->sending_; }
    void await_suspend(std::coroutine_handle<> waiter) { state->flushWaiters_.push_back(waiter); }
    void await_resume() const {}
};

// `guard_` is cast from the member `companion_`, because the parameter has been moved from by
// then. This relies on `companion_` being declared before `guard_`. The guard stays null when the
// access offers no revision checks.
SoftwareLibraryState::SoftwareLibraryState(std::shared_ptr<CompanionLibraryAccess> companion, QObject* parent)
    : QObject(parent), directory_(presentationFolder()), companion_(std::move(companion)),
      guard_(std::dynamic_pointer_cast<CompanionLibraryRevisionAccess>(companion_)) {}

SoftwareLibraryState::~SoftwareLibraryState() {
    // The waiters are resumed from the event loop, after this destructor has ended, so their
    // QPointer is already null and they do not touch the state.
    wakeFlushWaiters(); // they find the state gone and return
}

std::optional<std::string> SoftwareLibraryState::preferredReleaseID(const std::string& titleID) const {
    const auto found = preferredReleaseIDs_.find(titleID);
    return found == preferredReleaseIDs_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool SoftwareLibraryState::validID(const std::string& id) {
    // The limit counts bytes, not characters: 128 two-byte letters just fit, 129 do not.
    if (id.empty() || id.size() > 256) {
        return false;
    }
    const QString text = QString::fromStdString(id);
    // Whole code points are checked, since a format character outside the basic plane would appear
    // as two surrogates in UTF-16 and be missed.
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format) {
            return false;
        }
    }
    return true;
}

void SoftwareLibraryState::toggleFavorite(const std::string& titleID) {
    if (!validID(titleID)) {
        return;
    }
    // The new state is worked out before the set changes, because the request carries the
    // resulting value in `enabled`, not an instruction to toggle.
    const bool nowFavorite = !isFavorite(titleID);
    if (nowFavorite) {
        favoriteTitleIDs_.insert(titleID);
    } else {
        favoriteTitleIDs_.erase(titleID);
    }
    emit changed();
    CompanionLibraryRequest request = CompanionLibraryRequest::forOperation(Operation::setFavorite);
    request.titleID = titleID;
    request.enabled = nowFavorite;
    sendRemote(request);
}

void SoftwareLibraryState::selectRelease(const std::string& releaseID, const std::string& titleID) {
    if (!validID(titleID) || !validID(releaseID)) {
        return;
    }
    // Choosing the release that is already preferred makes no request and leaves `revision_`
    // alone, so the answer to an earlier change can still be applied.
    if (preferredReleaseID(titleID) == releaseID) {
        return;
    }
    preferredReleaseIDs_[titleID] = releaseID;
    emit changed();
    CompanionLibraryRequest request = CompanionLibraryRequest::forOperation(Operation::setPreferredRelease);
    request.releaseID = releaseID;
    request.titleID = titleID;
    sendRemote(request);
}

void SoftwareLibraryState::sendRemote(const CompanionLibraryRequest& request) {
    // The token of the catalog on display, when the guard has one, takes the place of the
    // request's own. It is read now, not when the request is sent, so the request stays tied to
    // the catalog the user was looking at.
    std::optional<common::Uuid> token = request.expectedRevisionToken;
    if (guard_ && guard_->displayed()) {
        token = guard_->displayed()->token;
    }
    pending_.emplace_back(request.expecting(token), ++revision_);
    // At most one `sendPending` runs at a time. A change made while it waits only joins the queue,
    // and the running loop picks it up.
    if (!sending_) {
        sending_ = true;
        // Started from the event loop, so the caller returns before anything is sent.
        QTimer::singleShot(0, this, [this] { sendPending(QPointer<SoftwareLibraryState>(this)); });
    }
}

// Static, with a QPointer in place of `this`, because the state can be destroyed while an answer
// is awaited.
QCoro::Task<> SoftwareLibraryState::sendPending(QPointer<SoftwareLibraryState> self) {
    while (self && !self->pending_.empty()) {
        // Request, number and both accesses are copied into the coroutine before the wait, so none
        // of them depends on the state or its queue afterwards.
        const CompanionLibraryRequest request = self->pending_.front().first;
        const int number = self->pending_.front().second;
        self->pending_.pop_front();
        const std::shared_ptr<CompanionLibraryAccess> companion = self->companion_;
        const std::shared_ptr<CompanionLibraryRevisionAccess> guard = self->guard_;
        std::optional<CompanionLibraryResponse> answer;
        std::optional<QString> failure;
        try {
            QCoro::Task<CompanionLibraryResponse> call = companion->libraryRequest(request);
            CompanionLibraryResponse received = co_await call;
            if (received.errorMessage) {
                failure = QString::fromStdString(*received.errorMessage);
            } else {
                answer = std::move(received);
            }
        } catch (const std::exception& error) {
            failure = userMessage(error);
        }
        // Two quick changes get the numbers 1 and 2. When the answer to 1 arrives `revision_` is
        // 2, so it is dropped and cannot undo the second choice on screen; the answer to 2 is
        // applied.
        if (!self || self->revision_ != number) {
            continue; // an older change: its answer and its error are dropped
        }
        // After a failure the local choices stay as they are and only the error text changes. An
        // answer the guard finds to be about another catalog changes nothing.
        if (failure) {
            self->saveError_ = failure;
            emit self->changed();
        } else if (answer->snapshot && (!guard || guard->reflectsCurrentCatalog(*answer))) {
            self->applyChoices(*answer->snapshot);
        }
    }
    if (self) {
        // `sending_` must be false before the waiters wake, or `flush` would find it still set and
        // wait again.
        self->sending_ = false;
        self->wakeFlushWaiters();
    }
}

void SoftwareLibraryState::wakeFlushWaiters() {
    // The list is emptied before anything is resumed, so each handle is resumed once. The timers
    // belong to the application object, not to this state, and so still fire when the destructor
    // calls this.
    for (const std::coroutine_handle<> waiter : std::exchange(flushWaiters_, {})) {
        QTimer::singleShot(0, QCoreApplication::instance(), [waiter] { waiter.resume(); });
    }
}

QCoro::Task<> SoftwareLibraryState::flush() {
    QPointer<SoftwareLibraryState> self(this);
    // A loop, because a new change can start sending between the wake-up and the moment the
    // coroutine resumes.
    while (self && self->sending_) {
        FlushWaiter drained{self.data()};
        co_await drained;
    }
}

SoftwareLibraryState::UsableIDs SoftwareLibraryState::UsableIDs::of(const SoftwareLibraryCatalog& usable) {
    UsableIDs ids;
    for (const auto& title : usable.titles) {
        ids.titles.insert(title.id());
        for (const auto& release : title.releases()) {
            ids.releases.insert(release.id);
        }
    }
    return ids;
}

void SoftwareLibraryState::applyRemoteSnapshot(const CompanionLibrarySnapshot& snapshot,
                                               const SoftwareLibraryCatalog& usable) {
    applyRemoteSnapshot(snapshot, UsableIDs::of(usable));
}

void SoftwareLibraryState::applyRemoteSnapshot(const CompanionLibrarySnapshot& snapshot, UsableIDs usable) {
    // The new ids must be in place before `applyChoices` filters by them; the swap leaves the old
    // sets to be freed with the parameter.
    std::swap(usable_, usable);
    applyChoices(snapshot);
}

// With usable title A and release r1, favorites A and B become A, and a preference of A for r9 is
// dropped. The new sets are built aside and moved in together, so listeners to `changed` see one
// consistent state. A snapshot taken over also clears the last error.
void SoftwareLibraryState::applyChoices(const CompanionLibrarySnapshot& snapshot) {
    const std::set<std::string>& titleIDs = usable_.titles;
    const std::set<std::string>& releaseIDs = usable_.releases;
    std::set<std::string> favorites;
    for (const std::string& id : snapshot.favorites) {
        if (titleIDs.count(id)) {
            favorites.insert(id);
        }
    }
    std::map<std::string, std::string> preferred;
    for (const auto& [title, release] : snapshot.preferredReleaseIDs) {
        if (titleIDs.count(title) && releaseIDs.count(release)) {
            preferred.emplace(title, release);
        }
    }
    std::map<std::string, Installation> installed;
    for (const Installation& installation : snapshot.installations) {
        if (releaseIDs.count(installation.releaseID)) {
            installed.insert_or_assign(installation.releaseID, installation); // a later record wins
        }
    }
    favoriteTitleIDs_ = std::move(favorites);
    preferredReleaseIDs_ = std::move(preferred);
    installedReleases_ = std::move(installed);
    saveError_.reset();
    emit changed();
}

} // namespace library
