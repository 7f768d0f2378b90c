#pragma once

#include "Companion/CompanionConfiguration.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/Integration/CompanionEditorHost.h"
#include "Companion/Integration/CompanionSession.h"
#include "Companion/Integration/CompanionUserInterface.h"
#include "Companion/Integration/ReceivedDisk.h"
#include "Companion/Integration/SessionKey.h"
#include "common/CancellationToken.h"
#include "common/Uuid.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class VirtualDrive;

namespace CompanionTransport {
class Server;
}

// The one object through which this program's sessions meet the companion application: the registry
// of open sessions (each with its window and its disk-editor host), whether a matching companion
// application is installed, the opening of the disk editor for a served drive, and the insertion of
// disks that arrive from outside into a session's drives. Lives on the main thread for the whole run;
// the application makes one and hands it to the windows that need it.
class TessarineCompanion final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool editorAvailable READ editorAvailable NOTIFY editorAvailableChanged)
    Q_PROPERTY(QString notice READ noticeText NOTIFY noticeChanged)
    Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)

  public:
    // Makes this companion object's view of a session, or none for a session it cannot serve (one
    // whose document is gone).
    using SessionFactory = std::function<std::unique_ptr<CompanionSession>(TessarineCompanion& companion,
                                                                           const SessionKey& session)>;
    // Awaited once after an insertion's files are written; a failure rolls the insertion back.
    using Validation = std::function<QCoro::Task<>()>;

    struct Services {
        SessionFactory makeSession;
        // Empty: no disk editor can be opened.
        CompanionEditorHostFactory makeEditorHost;
        // Null: nothing can be asked of the user (a question that needs a sheet is refused).
        CompanionUserInterface* userInterface = nullptr;
        // This program's short version, which the companion application must share.
        std::optional<QString> shortVersion;
        // The companion application's desktop entry at the fixed place, and the one the XDG
        // application folders hold for its identifier.
        QString fixedApplicationLocation;
        std::function<std::optional<QString>()> registeredApplicationLocation;
        // The received-disks folder.
        std::string receivedDisksRoot;
        // The configuration of this program's own disk-transfer server; throws when there is none.
        std::function<CompanionTransport::Configuration()> receiverConfiguration;

        // The program's own values: the build's version and locations, the standard folder.
        static Services standard(SessionFactory makeSession, CompanionEditorHostFactory makeEditorHost,
                                 CompanionUserInterface* userInterface);
    };

    static constexpr const char* editorNotice = "Install the matching Yarrow Rozo version to edit disks.";
    static constexpr const char* chosenApplicationNotice =
        "Choose Yarrow Rozo with the same public version and companion support.";
    static constexpr const char* transactionMessage =
        "The CoCo is in the middle of a transaction. Let it finish, then try again.";
    static constexpr const char* drivesChangedMessage =
        "The target drives changed while the copies were prepared. Try again.";
    static constexpr const char* receivingUnavailablePrefix = "Disk-copy receiving is unavailable: ";
    static constexpr const char* unsupportedMessage = "Unsupported Tessarine companion operation.";
    static constexpr const char* unavailableTargetMessage =
        "The target session is unavailable, busy, or disconnected.";
    static constexpr const char* targetChangedMessage =
        "The target disk changed. Refresh the destination before sending.";
    static constexpr const char* waitingMessage =
        "Waiting for Tessarine to accept this connection's disk transfers.";
    static constexpr const char* unknownTransferMessage = "This transfer is no longer available.";
    static constexpr const char* canceledMessage = "Disk transfer canceled.";
    static constexpr const char* openWindowMessage = "Open the receiving Tessarine session window.";
    static constexpr const char* declinedMessage = "Tessarine declined this disk transfer.";
    static constexpr const char* driveChangedWhilePendingMessage =
        "The selected drive changed while permission was pending. Send again after refreshing.";
    // Receipts kept beyond this many are dropped when a transfer ends (all but the pending ones).
    static constexpr std::size_t keptReceipts = 32;

    explicit TessarineCompanion(Services services, QObject* parent = nullptr);
    ~TessarineCompanion() override;

    // The editor hosts of sessions registered from now on are made by this factory.
    void setEditorHostFactory(CompanionEditorHostFactory factory) {
        services_.makeEditorHost = std::move(factory);
    }

    // ---- Session registry ----
    // Adds an entry (with its editor host) for a session that has none and then checks for the
    // companion application; a session that has an entry is left alone.
    void registerSession(const SessionKey& session);
    // Registers the session and records its window (weakly), for as long as the session lives.
    void attachWindow(QObject* window, const SessionKey& session);
    void unregisterSession(const SessionKey& session);
    bool isRegistered(const SessionKey& session) const;
    QObject* window(const SessionKey& session) const;
    // The companion's view of a registered session, or null.
    CompanionSession* session(const SessionKey& session) const;
    // The image files that the drives of every registered session serve (both hosts of each), the
    // given drive left out.
    QList<QUrl> assignedURLs(const VirtualDrive* excluding = nullptr) const;
    // The registered sessions connected over a serial port (with a port name), with the identity of
    // that connection.
    std::vector<std::pair<common::Uuid, CompanionSession*>> connectedSessions() const;

    // ---- The companion application ----
    void refreshAvailability();
    // Lets the user choose the companion application's desktop entry.
    void locateYarrowRozo();
    bool editorAvailable() const { return editorAvailable_; }
    std::optional<QString> applicationLocation() const { return applicationLocation_; }
    // The desktop entry the link checks a companion peer against: the application found or chosen
    // above, else none (the XDG application folders' entry then).
    std::string peerDesktopEntry() const;
    // Opens the disk editor for a drive of the session (registering it first).
    void edit(std::int64_t driveNumber, const SessionKey& session);

    // ---- Texts for the main window ----
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<QString>& statusMessage() const { return statusMessage_; }
    QString noticeText() const { return notice_.value_or(QString()); }
    QString statusMessageText() const { return statusMessage_.value_or(QString()); }
    // Views clear them when the user dismisses them.
    void setNotice(std::optional<QString> text);
    void setStatusMessage(std::optional<QString> text);

    // ---- Received disks ----
    // Inserts the disks into the session's drives: each becomes a file in a new folder under the
    // received-disks root, every disk it replaces is kept there as a recovery copy, and all of them are
    // mounted at once, or nothing changes and the folder is removed. `connection`, when given, is the
    // serial connection that must still be the session's at the end. Throws the first failure
    // (CompanionTransport::Cancelled for a cancellation). Main thread.
    QCoro::Task<> receiveCopies(std::vector<ReceivedDisk> disks, SessionKey session,
                                std::optional<common::Uuid> connection, Validation validate,
                                common::CancellationSource cancellation);
    QCoro::Task<> receiveCopy(QByteArray data, std::string name, std::int64_t drive, SessionKey session,
                              std::optional<common::Uuid> connection,
                              common::CancellationSource cancellation);
    const std::string& receivedDisksRoot() const { return services_.receivedDisksRoot; }
    // Creates the received-disks folder and shows it in the file manager.
    void revealReceivedDisks();

    // ---- Disk transfers from the companion ----
    // Starts this program's disk-transfer server; a failure becomes the notice.
    void startReceiving();
    // Stops the server and ends every open transfer.
    void stopReceiving();
    bool isReceiving() const { return receiver_ != nullptr; }
    // Drops grants and open transfers of serial connections that are gone. The main window calls it
    // whenever its session's serial connection opens or closes.
    void connectionChanged();
    // One request of the companion, on the main thread: the reply payload, or a throw whose text is the
    // reply's error.
    QByteArray handle(const std::string& method, const QByteArray& payload);
    const std::set<common::Uuid>& grants() const { return grants_; }
    std::optional<CompanionDiskTransfer::Receipt> receipt(const common::Uuid& transfer) const;
    bool hasPendingTransfers() const { return !pending_.empty(); }
    // Whether the transfer's completion is still running.
    bool isTransferRunning(const common::Uuid& transfer) const { return transferTasks_.contains(transfer); }

    // Tells the views that drive state they show changed (the editor host calls it after taking, ending
    // or applying a lease).
    void notifyChanged() { emit changed(); }

    // The window of the software library, which disk-set insertions over mounted disks ask on.
    void setLibraryWindow(QObject* window) { libraryWindow_ = window; }
    QObject* libraryWindow() const { return libraryWindow_; }

  signals:
    void editorAvailableChanged(bool available);
    void noticeChanged();
    void statusMessageChanged();
    // Something the views show changed (drives being edited, disks inserted).
    void changed();
    // A session left the registry (its window closed); whatever was opened for it goes too.
    void sessionUnregistered(TessarineSession* session);

  private:
    struct Registered;
    struct Insertion;

    QByteArray destinations() const;
    QByteArray sendDisk(const QByteArray& payload);
    QByteArray transferState(const QByteArray& payload, bool cancel);
    QCoro::Task<> completeTransfer(common::Uuid id, CompanionDiskTransfer::Request request,
                                   SessionKey session, std::shared_ptr<VirtualDrive> expectedDisk,
                                   common::CancellationSource cancellation);
    QCoro::Task<> askPermission(common::Uuid id, const CompanionDiskTransfer::Request& request,
                                SessionKey session, common::CancellationSource cancellation);
    void revalidate(const common::Uuid& id, const CompanionDiskTransfer::Request& request,
                    const SessionKey& session, const std::shared_ptr<VirtualDrive>& expectedDisk) const;
    void finishTransfer(const common::Uuid& id, CompanionDiskTransfer::Receipt receipt);
    void prunePermissions();
    void dismissPermission(const common::Uuid& id);

    Registered* entry(const SessionKey& session) const;
    void setEditorAvailable(bool available);
    bool passes(const QString& location) const;
    void chosenApplication(const std::optional<QString>& location);
    // Records the companion application found or chosen; the receiver checks its clients against it.
    void setApplicationLocation(std::optional<QString> location);
    void checkDrives(const Insertion& insertion) const;
    QCoro::Task<> confirmReplacement(const Insertion& insertion, std::size_t diskCount);
    static void endLeases(const Insertion& insertion) noexcept;

    Services services_;
    bool editorAvailable_ = false;
    std::optional<QString> notice_;
    std::optional<QString> statusMessage_;
    std::optional<QString> applicationLocation_;
    // By the session each entry was made for; an entry whose session is gone is dropped when a new
    // session with its address registers.
    std::map<const TessarineSession*, std::unique_ptr<Registered>> sessions_;
    // The window showing each session, kept apart from the registry: the workspace unregisters and
    // registers its session again around every transport switch and reconnection, while the window
    // that shows it stays the same and is not reported again.
    struct SessionWindow {
        SessionKey key;
        QPointer<QObject> window;
    };
    std::map<const TessarineSession*, SessionWindow> windows_;
    QPointer<QObject> libraryWindow_;

    std::unique_ptr<CompanionTransport::Server> receiver_;
    std::set<common::Uuid> grants_;
    std::map<common::Uuid, CompanionDiskTransfer::Receipt> receipts_;
    std::set<common::Uuid> pending_;
    // The cancellation mark of each transfer's running completion.
    std::map<common::Uuid, common::CancellationSource> transferTasks_;
    std::map<common::Uuid, common::Uuid> transferConnections_;
    // Transfers whose permission sheet is open (the sheet's key is the transfer id).
    std::set<common::Uuid> permissionAlerts_;
};
