/*
 * Changes which profile is active, which profiles exist and which transport the live session uses.
 * Each operation returns at once while busy_ is set or no state is loaded, and otherwise holds
 * busy_ until it ends. Switching and changing the transport check the disk-change boundary, save
 * the live settings, check again, and only then stop the drivers. switchProfile serves both
 * choosing and deleting a profile, and relies on its caller to hold busy_. The store answers each
 * request with a whole new state, which is published only on success.
 */
#include <qcoro/qcorofuture.h>

#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"
#include "platform/OffThread.h"
#include "profiles/TessarineProfileRuntime.h"
#include "profiles/TessarineWorkspaceModel.h"

namespace runtime = TessarineProfileRuntime;

namespace {

QString descriptionOf(TessarineProfileStoreError::Case errorCase) {
    return userMessage(TessarineProfileStoreError(errorCase));
}

} // namespace

QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::switchProfile(QUuid id) {
    if (!state_ || !state_->profile(id)) {
        co_return descriptionOf(TessarineProfileStoreError::Case::profileNotFound);
    }
    // Both values are copied before the first co_await, because saveActive may replace state_ and
    // leave a reference into it dangling.
    QUuid previousActive = state_->activeProfileID;
    TessarineProfileSettings targetSettings = state_->profile(id)->settings;
    std::optional<QString> failure = requireBoundary(*session_);
    if (!failure) {
        failure = co_await saveActive();
    }
    if (failure) {
        co_return failure;
    }

    Cached next;
    QStringList issues;
    // A profile opened earlier in the run gets its old document back, with whatever its drives
    // hold. Nothing is loaded then, so issues stays empty.
    if (auto cached = sessions_.find(id); cached != sessions_.end()) {
        next = cached->second;
    } else {
        // The live session keeps serving while the next profile's images load.
        QCoro::Task<runtime::Prepared> preparing = platform::valueOf(runtime::prepare(targetSettings));
        runtime::Prepared prepared = co_await preparing;
        DocumentPointer document = makeDocument();
        prepared.apply(*document);
        next = Cached{document, prepared.settings};
        issues = prepared.issues;
    }

    // The guest kept running while the images loaded, so the boundary and the settings are checked
    // afresh. The save can suspend too, hence the third check, which runs straight into suspend()
    // with no co_await between.
    failure = requireBoundary(*session_);
    if (!failure) {
        failure = co_await saveActive();
    }
    if (!failure) {
        failure = requireBoundary(*session_);
    }
    if (failure) {
        co_return failure;
    }

    DocumentPointer previous = session_;
    suspend(*previous);
    QFuture<TessarineProfileStore::StateOutcome> selecting = store_->selectProfile(id);
    TessarineProfileStore::StateOutcome selected = co_await selecting;
    if (!selected.ok()) {
        // The store refused: the previous session goes on as it was.
        if (auto entry = sessions_.find(previousActive); entry != sessions_.end()) {
            connectSession(*previous, entry->second.settings);
        }
        registerSession(*previous);
        co_return userMessage(selected.error());
    }
    setState(selected.value());
    // The new session is cached only once the store has accepted the switch, so a refusal leaves
    // no entry behind.
    sessions_[id] = next;
    setSession(next.document);
    suspended_ = false;
    savingFailed_ = false;
    // Load issues do not undo the switch. Two issues show as two lines, and none clears an older
    // error.
    setError(issues.isEmpty() ? std::nullopt : std::optional(issues.join(QLatin1Char('\n'))));
    connectSession(*next.document, next.settings);
    co_return std::nullopt;
}

QCoro::Task<> TessarineWorkspaceModel::selectProfile(QUuid id) {
    if (busy_ || !state_ || id == state_->activeProfileID) {
        co_return;
    }
    setBusy(true);
    setInteractionLocked(true);
    std::optional<QString> failure = co_await switchProfile(id);
    if (failure) {
        // After a successful switch the error already holds the load issues or nothing, so only a
        // failure is written here.
        setError(failure);
    }
    setBusy(false);
    setInteractionLocked(false);
}

QCoro::Task<> TessarineWorkspaceModel::createProfile(QString name, bool copyCurrent) {
    if (busy_ || !state_) {
        co_return;
    }
    setBusy(true);
    // The live session is neither stopped nor replaced, so no boundary check or interaction lock
    // is needed.
    std::optional<QString> failure = co_await saveActive();
    if (!failure) {
        TessarineProfileSettings settings;
        if (copyCurrent) {
            settings = capturedSettings().value_or(TessarineProfileSettings());
        }
        QFuture<TessarineProfileStore::StateOutcome> creating = store_->createProfile(name, settings, false);
        TessarineProfileStore::StateOutcome created = co_await creating;
        if (created.ok()) {
            setState(created.value());
        } else {
            failure = userMessage(created.error());
        }
    }
    setError(failure);
    setBusy(false);
}

QCoro::Task<> TessarineWorkspaceModel::renameProfile(QUuid id, QString name) {
    if (busy_ || !state_) {
        co_return;
    }
    setBusy(true);
    std::optional<QString> failure = co_await saveActive();
    if (!failure) {
        QFuture<TessarineProfileStore::StateOutcome> renaming = store_->renameProfile(id, name);
        TessarineProfileStore::StateOutcome renamed = co_await renaming;
        if (renamed.ok()) {
            setState(renamed.value());
        } else {
            failure = userMessage(renamed.error());
        }
    }
    setError(failure);
    setBusy(false);
}

QCoro::Task<> TessarineWorkspaceModel::deleteProfile(QUuid id) {
    if (busy_ || !state_) {
        co_return;
    }
    setBusy(true);
    setInteractionLocked(true);
    std::optional<QString> failure;
    if (state_->profiles.size() < 2) {
        failure = descriptionOf(TessarineProfileStoreError::Case::cannotDeleteLastProfile);
    } else if (id == state_->activeProfileID) {
        // Takes the first other profile in stored order: with A, B, C, deleting A switches to B.
        // The size check above guarantees that there is one.
        QUuid other;
        for (const TessarineProfile& profile : state_->profiles) {
            if (profile.id != id) {
                other = profile.id;
                break;
            }
        }
        failure = co_await switchProfile(other);
    }
    if (!failure) {
        // Only profiles opened during this run have an entry; for the others there are no guest
        // changes to keep.
        if (auto cached = sessions_.find(id); cached != sessions_.end()) {
            DocumentPointer document = cached->second.document;
            failure = requireBoundary(*document);
            if (!failure) {
                failure = co_await preserve(document);
            }
        }
    }
    if (!failure) {
        QFuture<TessarineProfileStore::StateOutcome> deleting = store_->deleteProfile(id);
        TessarineProfileStore::StateOutcome deleted = co_await deleting;
        if (deleted.ok()) {
            setState(deleted.value());
            // The session is let go only after the store has deleted the profile, so a refused
            // deletion leaves it cached.
            sessions_.erase(id);
        } else {
            failure = userMessage(deleted.error());
        }
    }
    setError(failure);
    setBusy(false);
    setInteractionLocked(false);
}

void TessarineWorkspaceModel::changeTransport(TessarineDocument::ConnectionType type) {
    // The task runs on by itself; the model lives for the whole process.
    setTransport(type);
}

QCoro::Task<> TessarineWorkspaceModel::setTransport(TessarineDocument::ConnectionType type) {
    if (busy_ || !state_ || session_->connectionType() == type) {
        co_return;
    }
    setBusy(true);
    setInteractionLocked(true);
    DocumentPointer session = session_;
    TessarineDocument::ConnectionType previousType = session->connectionType();
    std::optional<QString> failure = requireBoundary(*session);
    if (!failure) {
        failure = co_await saveActive();
    }
    if (!failure) {
        failure = requireBoundary(*session);
    }
    if (failure) {
        setError(failure);
        setBusy(false);
        setInteractionLocked(false);
        co_return;
    }
    suspend(*session);
    session->setConnectionType(type);
    // Both drivers are stopped now, so capturedSettings() must take both autoConnect flags from
    // the stored settings instead of asking a driver.
    suspended_ = true;
    failure = co_await saveActive();
    if (failure) {
        session->setConnectionType(previousType);
    }
    suspended_ = false;
    if (state_) {
        // After a successful save the state holds the newly captured settings; after a failure it
        // still holds the old ones, which match the restored type.
        connectSession(*session, state_->activeProfile().settings);
    }
    registerSession(*session);
    setError(failure);
    setBusy(false);
    setInteractionLocked(false);
}
