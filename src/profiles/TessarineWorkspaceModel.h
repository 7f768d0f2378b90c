#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "profiles/SessionRegistration.h"
#include "profiles/SessionSettingsWatch.h"
#include "profiles/StartupRecovery.h"
#include "profiles/TessarineProfileRuntime.h"
#include "profiles/TessarineProfileStore.h"
#include "profiles/TessarineRecoveryAcknowledgements.h"
#include "profiles/WorkspaceLaunch.h"

#include "Drivers/TessarineDocument.h"

class DriveJournalFolder;
class TessarineSession;

// The one object behind the main window: the profile store, the live session of the active
// profile, the sessions of every profile opened during the run, the saving of the live settings
// when they change and the recovery copies with their notice. Main thread only; its asynchronous operations
// never throw: failures land in error().
class TessarineWorkspaceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool interactionLocked READ interactionLocked NOTIFY interactionLockedChanged)
    Q_PROPERTY(QString activeProfileName READ activeProfileName NOTIFY stateChanged)

  public:
    using DocumentPointer = std::shared_ptr<TessarineDocument>;

    // One cached session: its document and the settings last known to be stored for it.
    struct Cached {
        DocumentPointer document;
        TessarineProfileSettings settings;
    };

    // The disk editor's working image whose edits were not applied to its drive.
    struct UnappliedEdits {
        qint64 driveNumber = 0;
        QString imagePath;
        QByteArray image;
    };

    // What an ending kept: the recovery files written and the folder that holds them (a fallback
    // folder when the Recovery folder could not be written), each folder that failed and why, and
    // whether anything that had to be kept could not be written anywhere.
    struct Ending {
        QStringList files;
        QString folder;
        bool usedFallback = false;
        QStringList failures;
        bool lost = false;
    };

    using RecoveryWriter = std::function<TessarineProfileRuntime::FilesOutcome(
        const std::vector<TessarineProfileRuntime::RecoverySnapshot>& snapshots, const QString& root)>;

    struct Services {
        // Makes a new session document for the serial connection type.
        std::function<std::unique_ptr<TessarineDocument>()> makeDocument;
        // Announces sessions to the companion integration; may be null.
        SessionRegistration* registration = nullptr;
        // Shows a folder in the file manager.
        std::function<void(const QString& folder)> openFolder;
        // The open disk editor's unapplied edits (none when no editor is open or nothing changed).
        std::function<std::vector<UnappliedEdits>()> unappliedEdits;
        // Writes one recovery batch under a folder; empty: TessarineProfileRuntime's writer.
        RecoveryWriter writeRecovery;
        // Where an ending keeps its recovery copies when the Recovery folder cannot be written, in
        // order; none: fallbackRecoveryFolders().
        std::optional<QStringList> fallbackRecoveryFolders;
        // Offers the disk editor's working copies that a killed session left; may be empty.
        startupRecovery::EditorLeftovers editorLeftovers;
        // Writes a line to the program's log; may be empty.
        std::function<void(const QString& line)> log;
    };

    // "Tessarine Recovery" in the home folder, then one in the temporary folder.
    static QStringList fallbackRecoveryFolders();

    static inline const QString isolationText =
        QStringLiteral("The isolated preview requires a valid temporary validation folder. Personal profiles "
                       "were not opened.");
    static inline const QString recoveryNoticeText =
        QStringLiteral("Recovered guest disk changes are available in the Recovery folder. The original disk "
                       "images were kept.");
    // The notice for pending batches that hold this many images of unapplied editor edits, some or
    // all of them in fallback folders (when `inRecoveryFolder` is false, all of them).
    static QString recoveryNotice(int unappliedEdits, const QStringList& fallbackFolders = {},
                                  bool inRecoveryFolder = true);
    static inline const QString editorBoundaryText = QStringLiteral(
        "Finish the disk editor or disk transfer before changing profiles or closing Tessarine.");
    static inline const QString guestBoundaryText =
        QStringLiteral("The guest is in a disk request. Finish the request, then try again.");

    // Reads, creates and writes nothing. filePath: the profiles file (its folder also holds the
    // recovery copies); none: the application's data folder (or a throw-away folder in a test
    // run). allowsConnections: none means yes unless this is a test run or a validation request.
    TessarineWorkspaceModel(Services services, std::optional<QString> filePath = std::nullopt,
                            std::optional<bool> allowsConnections = std::nullopt, bool pollingEnabled = true,
                            WorkspaceLaunch launch = WorkspaceLaunch::current(), QObject* parent = nullptr);
    ~TessarineWorkspaceModel() override;

    // Published state.
    const std::optional<TessarineProfileState>& state() const { return state_; }
    // The active profile's session; null until start() has loaded the profiles.
    const DocumentPointer& session() const { return session_; }
    // The session object of the active profile's document, which the window's views act through;
    // null until start() has loaded the profiles. The workspace makes one with each document and
    // keeps it while the document lives.
    TessarineSession* liveSession() const;
    // The session object of a document the workspace made (null for any other).
    TessarineSession* sessionOf(const TessarineDocument& document) const;
    bool busy() const { return busy_; }
    bool interactionLocked() const { return interactionLocked_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& recoveryNotice() const { return recoveryNotice_; }
    // Which drives' journals are stopped and what that means, as the window says it; none while
    // every journal records.
    const std::optional<QString>& journalTrouble() const { return journalTrouble_; }
    bool dismissingRecoveryNotice() const { return dismissingRecoveryNotice_; }
    // "Loading Profile…" until the profiles are loaded, then the active profile's name.
    QString activeProfileName() const;

    // Construction results.
    const QString& profilesFolder() const { return folder_; }
    const QString& recoveryFolder() const { return recoveryFolder_; }
    // Where the journals of the guest's writes are kept (beside the Recovery folder); empty when
    // there is no folder for profiles.
    QString journalFolder() const;
    const std::optional<QString>& isolationError() const { return isolationError_; }
    bool allowsConnections() const { return allowsConnections_; }
    bool pollingEnabled() const { return pollingEnabled_; }
    bool savingFailed() const { return savingFailed_; }
    bool suspended() const { return suspended_; }
    const QSet<QString>& pendingRecoveryBatches() const { return pendingRecoveryBatches_; }
    const std::map<QUuid, Cached>& sessions() const { return sessions_; }

    // Loads the profiles, opens the active profile's session, connects it when allowed and asked,
    // checks for recovery copies and from then on saves the live settings when they change.
    QCoro::Task<> start();
    // Reconnects and re-registers a session stopped by a successful close.
    void resume();
    // Reloads the file and writes the live settings into the active profile (or starts again when
    // nothing was loaded).
    QCoro::Task<> retry();
    // Whether the main window may close: at a disk-change boundary, saves, suspends the session
    // and writes recovery copies of guest-changed disks. The quit path and the termination
    // signals use the same steps.
    // Where a close keeps the guest's changes: the Recovery folder, a folder the user chose when
    // the Recovery folder could not be written, or nowhere (the user confirmed dropping them).
    struct Keeping {
        enum class Kind { recoveryFolder, chosenFolder, nothing };
        Kind kind = Kind::recoveryFolder;
        QString folder;
    };
    // A close refused because the recovery copies could not be written: the folder and why.
    struct KeepFailure {
        QString folder;
        QString reason;
    };
    QCoro::Task<bool> closeWindow();
    QCoro::Task<bool> closeWindow(Keeping keeping);
    QCoro::Task<bool> prepareToQuit();
    // Set when the last close was refused because its recovery copies could not be written.
    const std::optional<KeepFailure>& keepFailure() const { return keepFailure_; }
    // The close for a termination signal, which nobody can answer: never refused, whatever runs
    // (a disk editor, a disk transfer holding a drive, a guest request, a profile operation). On
    // the calling thread, before it returns: stops every session's transports and writes one
    // recovery batch holding every guest-changed disk of every session (leased drives read as
    // the guest sees them) and the disk editor's unapplied edits, in the Recovery folder or else
    // the first fallback folder that can be written. Nothing connects or autosaves afterwards.
    Ending closeForSignal();
    // The profile save of an ending, after closeForSignal(); answers the failure, if any.
    QCoro::Task<std::optional<QString>> saveForEnding();
    // Writes the live settings when they differ from the stored ones.
    QCoro::Task<> saveChanges();

    // Records the pending recovery batches as seen.
    QCoro::Task<> dismissRecoveryNotice();
    // Creates the Recovery folder when needed and shows it.
    QCoro::Task<> showRecovery();

    // Profile operations. Each returns at once while another operation runs or nothing is loaded,
    // and reports failure in error(). Switching, deleting the active profile and changing the
    // transport first require a disk-change boundary and save the active profile; a session that
    // is left stays cached (suspended) and is resumed when its profile is chosen again.
    QCoro::Task<> selectProfile(QUuid id);
    // The new profile is appended; the active profile and the live session stay.
    QCoro::Task<> createProfile(QString name, bool copyCurrent);
    QCoro::Task<> renameProfile(QUuid id, QString name);
    // Deleting the active profile switches to the first other profile first; the deleted
    // profile's session leaves recovery copies of its guest-changed disks.
    QCoro::Task<> deleteProfile(QUuid id);
    // Starts setTransport and returns at once.
    void changeTransport(TessarineDocument::ConnectionType type);
    QCoro::Task<> setTransport(TessarineDocument::ConnectionType type);

    // The sheets' "Dismiss".
    void clearError() { setError(std::nullopt); }

    // From now on journalTrouble() follows the drive journals' troubles.
    void watchJournals(std::shared_ptr<DriveJournalFolder> journals);

  signals:
    void stateChanged();
    void sessionChanged();
    void busyChanged(bool busy);
    void interactionLockedChanged(bool locked);
    void errorChanged();
    void recoveryNoticeChanged();
    void dismissingRecoveryNoticeChanged(bool dismissing);
    void journalTroubleChanged();

  private:
    void setState(std::optional<TessarineProfileState> state);
    void setSession(DocumentPointer session);
    void setBusy(bool busy);
    void setInteractionLocked(bool locked);
    void setError(std::optional<QString> error);
    void setRecoveryNotice(std::optional<QString> notice);
    void setDismissingRecoveryNotice(bool dismissing);

    // A new session document whose hosts hand the guest's dropped changes to keepDiscardedChanges.
    DocumentPointer makeDocument();
    void connectSession(TessarineDocument& document, const TessarineProfileSettings& settings);
    // From now on each change of the live session's settings is saved on a later turn of the
    // event loop; nothing runs while nothing changes.
    void beginSavingChanges();
    void noteSettingsChange();
    void saveNotedChange();
    std::optional<TessarineProfileSettings> capturedSettings() const;
    // Each answers the failure's description, or none.
    QCoro::Task<std::optional<QString>> saveActive();
    std::optional<QString> requireBoundary(const TessarineDocument& document) const;
    void suspend(TessarineDocument& document);
    void registerSession(TessarineDocument& document);
    // Writes a recovery batch of the document's changed disks under `root` (none: the Recovery
    // folder, whose notice comes up).
    QCoro::Task<std::optional<QString>> preserve(DocumentPointer document, std::optional<QString> root = {});
    // Writes one recovery batch of the snapshots (nothing for none) and brings up the notice.
    QCoro::Task<std::optional<QString>>
    preserveSnapshots(std::vector<TessarineProfileRuntime::RecoverySnapshot> snapshots,
                      std::optional<QString> root = {});
    // A changed drive was ejected, replaced or reloaded: its image becomes a recovery batch of its
    // own, as a session given up would leave it; a failure shows in error().
    QCoro::Task<> keepDiscardedChanges(TessarineDocument::ConnectionType transport,
                                       DiscardedDiskChanges changes);
    QCoro::Task<std::optional<QString>> refreshRecoveryNotice();
    // Writes the snapshots as one batch into the Recovery folder or else a fallback folder.
    Ending keepForEnding(const std::vector<TessarineProfileRuntime::RecoverySnapshot>& snapshots);
    // Makes what the last session left behind into recovery copies (off the main thread) and keeps
    // what the notice should say about it.
    QCoro::Task<> recoverLastSession();
    // The recovery notice: what the last session left, then the pending batches.
    QString recoveryNoticeFullText() const;
    QCoro::Task<std::optional<QString>> switchProfile(QUuid id);

    Services services_;
    QString folder_;
    QString recoveryFolder_;
    std::optional<QString> isolationError_;
    bool allowsConnections_ = false;
    bool pollingEnabled_ = false;

    std::optional<TessarineProfileState> state_;
    DocumentPointer session_;
    bool busy_ = false;
    bool interactionLocked_ = false;
    std::optional<QString> error_;
    std::optional<QString> recoveryNotice_;
    std::optional<QString> journalTrouble_;
    std::shared_ptr<DriveJournalFolder> journals_;
    bool dismissingRecoveryNotice_ = false;
    std::unique_ptr<TessarineProfileStore> store_;
    std::unique_ptr<TessarineRecoveryAcknowledgements> recoveryAcknowledgements_;
    QSet<QString> pendingRecoveryBatches_;
    // The fallback folders an ending may have used, each with its own record of dismissed batches,
    // and their pending batches (by folder).
    std::vector<std::unique_ptr<TessarineRecoveryAcknowledgements>> fallbackAcknowledgements_;
    std::vector<QSet<QString>> pendingFallbackBatches_;
    // Present once start() has begun saving changes; watches the live session.
    SessionSettingsWatch* settingsWatch_ = nullptr;
    bool settingsChanged_ = false;
    bool saveQueued_ = false;
    // What the start found left by the last session, until the notice is dismissed, and whether it
    // made recovery copies of it.
    QStringList lastSessionNotes_;
    bool lastSessionWroteCopies_ = false;
    bool savingFailed_ = false;
    bool suspended_ = false;
    // Set by closeForSignal(): no session connects again.
    bool ended_ = false;
    std::optional<KeepFailure> keepFailure_;
    std::map<QUuid, Cached> sessions_;
    // The session object of each document made here, until the document is destroyed.
    std::map<const TessarineDocument*, std::unique_ptr<TessarineSession>> sessionObjects_;
};
