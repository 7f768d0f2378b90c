/*
 * Chooses the folders a run works in, loads the profiles, opens the active session, and saves and
 * closes it. start() recovers leftovers, loads the store, builds a document and only then begins
 * watching for changes. A noted change passes through a queued call to saveChanges() and
 * saveActive(), which compares the live settings with state_ and writes only a difference. busy_
 * keeps these operations from overlapping across their co_await points, and setBusy(false) picks
 * up changes noted meanwhile. Closing suspends the session and keeps guest changes; resume()
 * starts it again.
 */
#include "profiles/TessarineWorkspaceModel.h"

#include <QDir>
#include <QFileInfo>
#include <qcoro/qcorofuture.h>

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineSession.h"
#include "Drivers/TessarineTCPDriver.h"
#include "platform/OffThread.h"
#include "profiles/ProfileCoding.h"
#include "profiles/ProfileLocations.h"
#include "profiles/TessarineProfileRuntime.h"

namespace runtime = TessarineProfileRuntime;

namespace {

// Documents may still be observed by views when the model lets go of them: they are deleted on
// a later turn of the event loop.
TessarineWorkspaceModel::DocumentPointer share(std::unique_ptr<TessarineDocument> document) {
    return {document.release(), [](TessarineDocument* doc) { doc->deleteLater(); }};
}

QString newUuidText() {
    return profileCoding::uuidText(QUuid::createUuid());
}

} // namespace

TessarineWorkspaceModel::TessarineWorkspaceModel(Services services, std::optional<QString> filePath,
                                                 std::optional<bool> allowsConnections, bool pollingEnabled,
                                                 WorkspaceLaunch launch, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    bool testRun = launch.isTestRun();
    bool validation = launch.isValidationRequest();
    QString temporary = profileLocations::temporaryFolder();
    QString missingReason;
    // The order of these branches matters: a validation or preview launch without an explicit file
    // is refused before the test and personal folders are considered, and start() then stops at
    // isolationError_.
    if (!filePath &&
        (validation || launch.applicationIdentifier == QLatin1String(WorkspaceLaunch::previewIdentifier))) {
        isolationError_ = isolationText;
        folder_ = QDir(temporary).filePath(QStringLiteral("Tessarine-InvalidPreview-") + newUuidText());
    } else if (filePath) {
        folder_ = QFileInfo(*filePath).absolutePath();
    } else if (testRun) {
        folder_ = QDir(temporary).filePath(QStringLiteral("Tessarine-TestHost-") + newUuidText());
    } else {
        folder_ = profileLocations::dataFolder();
        missingReason = profileLocations::missingDataFolderReason();
    }
    // An explicit file keeps its own name and only its folder is reused: /tmp/x/My.json stays the
    // profiles file, while recovery copies go to /tmp/x/Recovery.
    QString profilesFile =
        filePath ? *filePath
                 : (folder_.isEmpty() ? QString() : QDir(folder_).filePath(QStringLiteral("Profiles.json")));
    store_ = std::make_unique<TessarineProfileStore>(profilesFile, TessarineProfileStore::WriteData(),
                                                     missingReason);
    // An empty folder has to stay empty, since joining a name to it would give a path relative to
    // the working directory.
    recoveryFolder_ = folder_.isEmpty() ? QString() : QDir(folder_).filePath(QStringLiteral("Recovery"));
    QString acknowledgementsFile =
        folder_.isEmpty() ? QString()
                          : QDir(folder_).filePath(QStringLiteral("RecoveryAcknowledgements.json"));
    recoveryAcknowledgements_ =
        std::make_unique<TessarineRecoveryAcknowledgements>(recoveryFolder_, acknowledgementsFile);
    for (const QString& fallback : services_.fallbackRecoveryFolders.value_or(fallbackRecoveryFolders())) {
        fallbackAcknowledgements_.push_back(std::make_unique<TessarineRecoveryAcknowledgements>(
            fallback, QDir(fallback).filePath(QStringLiteral("RecoveryAcknowledgements.json"))));
        // Grows in step with fallbackAcknowledgements_, so the same index in both vectors means
        // the same folder.
        pendingFallbackBatches_.emplace_back();
    }
    // An explicit argument wins here, so a test can ask for connections. Polling below differs: a
    // test run turns it off whatever was passed.
    allowsConnections_ = allowsConnections.value_or(!testRun && !validation);
    pollingEnabled_ = pollingEnabled && !testRun;
}

// Defined here because the header only forward-declares TessarineSession, and destroying the
// unique_ptr map needs the complete type.
TessarineWorkspaceModel::~TessarineWorkspaceModel() = default;

QString TessarineWorkspaceModel::activeProfileName() const {
    return state_ ? state_->activeProfile().name : QStringLiteral("Loading Profile…");
}

// MARK: published fields

void TessarineWorkspaceModel::setState(std::optional<TessarineProfileState> state) {
    state_ = std::move(state);
    emit stateChanged();
}

void TessarineWorkspaceModel::setSession(DocumentPointer session) {
    if (session_ != session) {
        session_ = std::move(session);
        // The watch moves to the new document before sessionChanged goes out, so changes made by a
        // slot of that signal are already seen. It is null until start() is nearly done.
        if (settingsWatch_) {
            settingsWatch_->watch(session_.get());
        }
        emit sessionChanged();
    }
}

void TessarineWorkspaceModel::setBusy(bool busy) {
    if (busy_ != busy) {
        busy_ = busy;
        emit busyChanged(busy);
        if (!busy && settingsChanged_) {
            noteSettingsChange(); // a change made while busy is saved now
        }
    }
}

void TessarineWorkspaceModel::setInteractionLocked(bool locked) {
    if (interactionLocked_ != locked) {
        interactionLocked_ = locked;
        emit interactionLockedChanged(locked);
    }
}

void TessarineWorkspaceModel::setError(std::optional<QString> error) {
    if (error_ != error) {
        error_ = std::move(error);
        emit errorChanged();
    }
}

void TessarineWorkspaceModel::setRecoveryNotice(std::optional<QString> notice) {
    if (recoveryNotice_ != notice) {
        recoveryNotice_ = std::move(notice);
        emit recoveryNoticeChanged();
    }
}

void TessarineWorkspaceModel::setDismissingRecoveryNotice(bool dismissing) {
    if (dismissingRecoveryNotice_ != dismissing) {
        dismissingRecoveryNotice_ = dismissing;
        emit dismissingRecoveryNoticeChanged(dismissing);
    }
}

// MARK: session lifecycle

TessarineSession* TessarineWorkspaceModel::liveSession() const {
    return session_ ? sessionOf(*session_) : nullptr;
}

TessarineSession* TessarineWorkspaceModel::sessionOf(const TessarineDocument& document) const {
    const auto found = sessionObjects_.find(&document);
    return found != sessionObjects_.end() ? found->second.get() : nullptr;
}

TessarineWorkspaceModel::DocumentPointer TessarineWorkspaceModel::makeDocument() {
    DocumentPointer document = share(services_.makeDocument());
    // Each document gets its one session object, which every window of it acts through; it goes
    // with the document (documents are deleted on a later turn, after the views that used them).
    const TessarineDocument* key = document.get();
    sessionObjects_[key] = std::make_unique<TessarineSession>(*document);
    // The key serves only as an address: when destroyed is emitted, the derived part of the
    // document is already gone and must not be accessed. With this as context, the connection ends
    // with the model.
    connect(document.get(), &QObject::destroyed, this, [this, key] { sessionObjects_.erase(key); });
    // The guest's changes are never dropped without a recovery copy: a changed drive that is
    // ejected, replaced or reloaded, whoever asks for it, leaves one as quitting would.
    document->setDiscardedChangesKeeper([model = QPointer<TessarineWorkspaceModel>(this)](
                                            TessarineDocument::ConnectionType transport,
                                            DiscardedDiskChanges changes) {
        if (model) {
            QCoro::connect(model->keepDiscardedChanges(transport, std::move(changes)), model.data(), [] {});
        }
    });
    return document;
}

QCoro::Task<> TessarineWorkspaceModel::start() {
    if (state_ || busy_) {
        co_return;
    }
    if (isolationError_) {
        setError(isolationError_);
        co_return;
    }
    setBusy(true);
    co_await recoverLastSession();
    QFuture<TessarineProfileStore::StateOutcome> loading = store_->load();
    TessarineProfileStore::StateOutcome loaded = co_await loading;
    if (!loaded.ok()) {
        // state_ stays empty on this path, which is how retry() knows to run start() again instead
        // of writing settings.
        setError(store_->loadFailureText(loaded.error()));
        savingFailed_ = true;
        setBusy(false);
        co_return;
    }
    TessarineProfileState state = loaded.value();
    TessarineProfile active = state.activeProfile();
    QCoro::Task<runtime::Prepared> preparing = platform::valueOf(runtime::prepare(active.settings));
    runtime::Prepared prepared = co_await preparing;

    DocumentPointer document = makeDocument();
    prepared.apply(*document);
    // Cached under the active id before the state is published, because capturedSettings() finds
    // nothing to capture without this entry.
    sessions_[state.activeProfileID] = Cached{document, active.settings};
    savingFailed_ = false;
    suspended_ = false;
    // The guest is served as soon as its drives are in place (the last session's journals were
    // recovered above, before any drive was loaded): the connection is asked for before the
    // session's views are built, so it opens while they are.
    connectSession(*document, active.settings);
    setState(state);
    setSession(document);
    setError(prepared.issues.isEmpty() ? std::nullopt
                                       : std::optional(prepared.issues.join(QLatin1Char('\n'))));

    std::optional<QString> recoveryFailure = co_await refreshRecoveryNotice();
    if (recoveryFailure) {
        setError(QStringLiteral("Recovery copies could not be checked. ") + *recoveryFailure);
    }
    // Runs while busy_ is still set; the save it notes is queued, so it comes after setBusy(false)
    // below.
    beginSavingChanges();
    setBusy(false);
}

// The single gate for connecting a session: start, switch, transport change, failed close and
// resume all pass through it, so clearing allowsConnections_ or setting ended_ stops them all.
void TessarineWorkspaceModel::connectSession(TessarineDocument& document,
                                             const TessarineProfileSettings& settings) {
    if (allowsConnections_ && !ended_) {
        runtime::connectRequested(document, settings);
    }
}

void TessarineWorkspaceModel::beginSavingChanges() {
    if (!pollingEnabled_ || settingsWatch_) {
        return;
    }
    settingsWatch_ = new SessionSettingsWatch(this);
    connect(settingsWatch_, &SessionSettingsWatch::changed, this,
            &TessarineWorkspaceModel::noteSettingsChange);
    settingsWatch_->watch(session_.get());
    // Whatever changed while the profiles loaded.
    noteSettingsChange();
}

// Two flags with separate jobs: settingsChanged_ says there is something to save, saveQueued_ that
// a call is already waiting. Three changes in one turn set the first three times but queue one
// call.
void TessarineWorkspaceModel::noteSettingsChange() {
    settingsChanged_ = true;
    if (!saveQueued_) {
        // Every change of this turn is saved together, on the next.
        saveQueued_ = true;
        QMetaObject::invokeMethod(this, &TessarineWorkspaceModel::saveNotedChange, Qt::QueuedConnection);
    }
}

void TessarineWorkspaceModel::saveNotedChange() {
    saveQueued_ = false;
    if (!settingsChanged_ || busy_ || ended_) {
        return; // setBusy(false) notes the change again
    }
    // Cleared before the save starts, so a change made during it is noted anew and saved once
    // busy_ drops.
    settingsChanged_ = false;
    QCoro::connect(saveChanges(), this, [] {});
}

QCoro::Task<> TessarineWorkspaceModel::saveChanges() {
    // After one failed save, savingFailed_ stops the automatic saves, so a broken folder does not
    // raise the same error at each change. A successful retry() or profile switch lifts it.
    if (!state_ || busy_ || savingFailed_ || suspended_) {
        co_return;
    }
    std::optional<TessarineProfileSettings> captured = capturedSettings();
    if (captured == std::optional(state_->activeProfile().settings)) {
        co_return;
    }
    setBusy(true);
    std::optional<QString> failure = co_await saveActive();
    if (failure) {
        setError(failure);
        savingFailed_ = true;
    }
    setBusy(false);
}

// Reads the live settings of the active session without changing anything. Answers none when no
// state is loaded or the active profile has no cached session, which callers treat as nothing to
// save.
std::optional<TessarineProfileSettings> TessarineWorkspaceModel::capturedSettings() const {
    if (!state_) {
        return std::nullopt;
    }
    auto cached = sessions_.find(state_->activeProfileID);
    if (cached == sessions_.end()) {
        return std::nullopt;
    }
    const TessarineProfileSettings& stored = cached->second.settings;
    // The transport in use reports whether its driver wants a connection; the other one, and both
    // while suspended (when the drivers are stopped), keep the stored flags.
    bool serialInUse = session_->connectionType() == TessarineDocument::ConnectionType::serial;
    // An empty flag makes the driver's own report count. With serial in use and not suspended,
    // serialFlag stays empty and networkFlag is the stored value; when suspended, both are stored
    // values.
    std::optional<bool> serialFlag;
    std::optional<bool> networkFlag;
    if (suspended_ || !serialInUse) {
        serialFlag = stored.serial.autoConnect;
    }
    if (suspended_ || serialInUse) {
        networkFlag = stored.network.autoConnect;
    }
    return runtime::capture(*session_, serialFlag, networkFlag);
}

// An empty answer means either saved or nothing to save. Callers hold busy_, so the active profile
// does not change during the write.
QCoro::Task<std::optional<QString>> TessarineWorkspaceModel::saveActive() {
    if (!state_) {
        co_return std::nullopt;
    }
    std::optional<TessarineProfileSettings> captured = capturedSettings();
    if (!captured) {
        co_return std::nullopt;
    }
    QUuid id = state_->activeProfileID;
    if (*captured == state_->activeProfile().settings) {
        if (auto entry = sessions_.find(id); entry != sessions_.end()) {
            entry->second.settings = *captured;
        }
        co_return std::nullopt;
    }
    // On failure neither state_ nor the cached settings are touched, so the difference remains and
    // a later call tries to write it again.
    QFuture<TessarineProfileStore::StateOutcome> updating = store_->updateSettings(id, *captured);
    TessarineProfileStore::StateOutcome updated = co_await updating;
    if (!updated.ok()) {
        co_return userMessage(updated.error());
    }
    setState(updated.value());
    if (auto entry = sessions_.find(id); entry != sessions_.end()) {
        entry->second.settings = *captured;
    }
    co_return std::nullopt;
}

QCoro::Task<> TessarineWorkspaceModel::retry() {
    if (busy_) {
        co_return;
    }
    if (!state_) {
        co_await start();
        co_return;
    }
    setBusy(true);
    // Captured before the reload, so what gets written is what the user has now and not what the
    // file held.
    std::optional<TessarineProfileSettings> captured = capturedSettings();
    if (!captured) {
        setBusy(false);
        co_return;
    }
    QUuid id = state_->activeProfileID;
    std::optional<QString> failure;
    QFuture<TessarineProfileStore::StateOutcome> loading = store_->load();
    TessarineProfileStore::StateOutcome loaded = co_await loading;
    std::optional<TessarineProfileState> written;
    if (!loaded.ok()) {
        failure = store_->loadFailureText(loaded.error());
    } else if (!loaded.value().profile(id)) {
        failure = userMessage(TessarineProfileStoreError(TessarineProfileStoreError::Case::profileNotFound));
    } else {
        // The reloaded file may name another active profile, so this one is selected again to
        // match the live session before its settings are written.
        QFuture<TessarineProfileStore::StateOutcome> selecting = store_->selectProfile(id);
        TessarineProfileStore::StateOutcome selected = co_await selecting;
        if (!selected.ok()) {
            failure = userMessage(selected.error());
        } else {
            QFuture<TessarineProfileStore::StateOutcome> updating = store_->updateSettings(id, *captured);
            TessarineProfileStore::StateOutcome updated = co_await updating;
            if (updated.ok()) {
                written = updated.value();
            } else {
                failure = userMessage(updated.error());
            }
        }
    }
    if (failure) {
        setError(failure);
        savingFailed_ = true;
        setBusy(false);
        co_return;
    }
    // state_ is replaced only after load, select and update have all succeeded; a failure at any
    // step leaves the published state as it was.
    setState(written);
    if (auto entry = sessions_.find(id); entry != sessions_.end()) {
        entry->second.settings = *captured;
    }
    savingFailed_ = false;
    setError(std::nullopt);
    setBusy(false);
}

// The answer holds only for the moment of the call. A caller that awaits anything afterwards has
// to ask again before it stops the drivers.
std::optional<QString> TessarineWorkspaceModel::requireBoundary(const TessarineDocument& document) const {
    // A guest's request ends by itself, an editor only when the user closes it: when both hold, the
    // request is what the user waits for first.
    if (!document.hostsAtDiskChangeBoundary()) {
        return guestBoundaryText;
    }
    if (document.anyDriveBeingEdited()) {
        return editorBoundaryText;
    }
    return std::nullopt;
}

// Stops both drivers, whichever transport is in use, but keeps the document and its drives. It
// does not set suspended_; callers do so when the settings are still to be captured from this
// session.
void TessarineWorkspaceModel::suspend(TessarineDocument& document) {
    if (services_.registration) {
        if (TessarineSession* session = sessionOf(document)) {
            services_.registration->unregisterSession(*session);
        }
    }
    document.serialDriver().stop();
    document.tcpDriver().stop();
}

// Counterpart of the first half of suspend(). Does nothing without a registration service or when
// the document has no session object.
void TessarineWorkspaceModel::registerSession(TessarineDocument& document) {
    if (services_.registration) {
        if (TessarineSession* session = sessionOf(document)) {
            services_.registration->registerSession(*session);
        }
    }
}

QCoro::Task<bool> TessarineWorkspaceModel::closeWindow() {
    return closeWindow(Keeping{});
}

QCoro::Task<bool> TessarineWorkspaceModel::closeWindow(Keeping keeping) {
    if (busy_) {
        co_return false;
    }
    keepFailure_.reset();
    setBusy(true);
    setInteractionLocked(true);
    // With no profiles loaded there is no session to save or suspend, so the close is granted at
    // once.
    if (!state_) {
        setBusy(false);
        setInteractionLocked(false);
        co_return true;
    }
    std::optional<QString> refusal = requireBoundary(*session_);
    // A failing profile save never stops the recovery copies: the close is refused for it only
    // after they are written. Once the user has been told that the data folder fails, it does not
    // hold the close at all.
    std::optional<QString> saveFailure;
    if (!refusal) {
        // The save is tried for each kind of keeping, but its failure counts only for the Recovery
        // folder. After choosing another folder or dropping the changes, the user is not held up
        // by it again.
        saveFailure = co_await saveActive();
        if (keeping.kind != Keeping::Kind::recoveryFolder) {
            saveFailure.reset();
        }
    }
    if (!refusal) {
        // The guest could start a disk request while the save was awaited, so the boundary is
        // checked once more right before the drivers stop.
        refusal = requireBoundary(*session_);
    }
    if (refusal) {
        setError(refusal);
        setBusy(false);
        setInteractionLocked(false);
        co_return false;
    }
    suspend(*session_);
    suspended_ = true;

    // Covers the sessions of all profiles opened in this run, since a suspended one may hold guest
    // changes too. The shared pointers are copied out because preserve() suspends, and iterating
    // sessions_ across a co_await would depend on nobody changing the map.
    std::vector<DocumentPointer> documents;
    for (const auto& entry : sessions_) {
        documents.push_back(entry.second.document);
    }
    std::optional<QString> failure;
    if (keeping.kind == Keeping::Kind::nothing) {
        // The user confirmed losing the guest's changes: nothing of them may come back.
        for (const DocumentPointer& document : documents) {
            for (const runtime::SessionDrive& drive : runtime::sessionDrives(*document)) {
                drive.drive->dropChanges();
            }
        }
    } else {
        const std::optional<QString> root =
            keeping.kind == Keeping::Kind::chosenFolder ? std::optional(keeping.folder) : std::nullopt;
        for (const DocumentPointer& document : documents) {
            failure = co_await preserve(document, root);
            if (failure) {
                // Set only when recovery copies fail, not when the profile save does, so the
                // caller can tell when offering another folder makes sense. The first failure ends
                // the loop.
                keepFailure_ = KeepFailure{root.value_or(recoveryFolder_), *failure};
                break;
            }
        }
    }
    // A failure to keep disk changes outranks a failed profile save; the latter is reported only
    // when the copies went well.
    if (!failure) {
        failure = saveFailure;
    }
    if (failure) {
        setError(failure);
        // Undoes the suspension, so a refused close leaves the session connected as its stored
        // settings ask and registered again.
        if (state_) {
            connectSession(*session_, state_->activeProfile().settings);
        }
        suspended_ = false;
        registerSession(*session_);
        setBusy(false);
        setInteractionLocked(false);
        co_return false;
    }
    // On success suspended_ stays true and the sessions stay cached, so resume() can bring the
    // window back.
    setError(std::nullopt);
    setBusy(false);
    setInteractionLocked(false);
    co_return true;
}

QCoro::Task<bool> TessarineWorkspaceModel::prepareToQuit() {
    // Uses the default keeping, so quitting is refused like a window close when the Recovery
    // folder cannot be written.
    bool mayQuit = co_await closeWindow();
    co_return mayQuit;
}

void TessarineWorkspaceModel::resume() {
    if (busy_ || !suspended_ || !session_) {
        return; // with no session the profiles are still loading: start() finishes the resume
    }
    // Cleared before connecting, so that later captures read the autoConnect flag of the transport
    // in use from its driver again.
    suspended_ = false;
    if (state_) {
        connectSession(*session_, state_->activeProfile().settings);
    }
    registerSession(*session_);
}
