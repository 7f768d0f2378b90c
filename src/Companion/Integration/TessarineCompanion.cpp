/*
 * Keeps the registry of open sessions and decides which companion application may be used,
 * reporting the results through notify signals. Sessions are stored by address together with their
 * key, and lookups go through entry, which rejects an entry made for an earlier session at the
 * same address. Registering a session also searches for the application again; the location found
 * or chosen enables editing and is passed to the running transfer server. Unregistering removes
 * the session before the open transfers are compared with the remaining connections, so its
 * transfers end with it.
 */
#include "Companion/Integration/TessarineCompanion.h"

#include "Companion/CompanionServer.h"
#include "Companion/Integration/CompanionApplication.h"
#include "Companion/Integration/ReceivedDiskFolder.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"
#include "platform/UserMessage.h"

// The member order matters: the editor host is made from a reference to the companion session, and
// members are destroyed in reverse order, so the editor goes first.
struct TessarineCompanion::Registered {
    SessionKey key;
    std::unique_ptr<CompanionSession> session;
    std::unique_ptr<CompanionEditorHost> editor;
};

TessarineCompanion::Services TessarineCompanion::Services::standard(SessionFactory makeSession,
                                                                    CompanionEditorHostFactory makeEditorHost,
                                                                    CompanionUserInterface* userInterface) {
    Services services;
    services.makeSession = std::move(makeSession);
    services.makeEditorHost = std::move(makeEditorHost);
    services.userInterface = userInterface;
    services.shortVersion = CompanionApplication::ownShortVersion();
    services.fixedApplicationLocation = CompanionApplication::fixedLocation();
    // Stored as a function and called at each refresh, so an application installed while the
    // program runs can be found; the version and the fixed location are read once, here.
    services.registeredApplicationLocation = &CompanionApplication::registeredLocation;
    services.receivedDisksRoot = ReceivedDiskFolder::standardRoot();
    services.receiverConfiguration = [] { return CompanionValidation::configuration(false); };
    return services;
}

TessarineCompanion::TessarineCompanion(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

// The server, the sheets and the running completions are ended while the members they use still
// exist.
TessarineCompanion::~TessarineCompanion() {
    stopReceiving();
}

// ---- Session registry ----

TessarineCompanion::Registered* TessarineCompanion::entry(const SessionKey& session) const {
    if (!session) {
        return nullptr;
    }
    auto found = sessions_.find(session.get());
    // An address alone does not prove identity, since a new session can be allocated where an old
    // one was. Comparing the keys makes such an entry count as absent.
    if (found == sessions_.end() || found->second->key != session) {
        return nullptr;
    }
    return found->second.get();
}

void TessarineCompanion::registerSession(const SessionKey& session) {
    if (!session) {
        return;
    }
    auto found = sessions_.find(session.get());
    if (found != sessions_.end()) {
        if (found->second->key) {
            return;
        }
        // An entry whose session is gone: a new session now has its address.
        sessions_.erase(found);
    }
    // Without a factory, or when it returns nothing, the session stays unregistered; callers
    // notice because entry finds nothing, and edit then shows its notice.
    std::unique_ptr<CompanionSession> companionSession =
        services_.makeSession ? services_.makeSession(*this, session) : nullptr;
    if (!companionSession) {
        return;
    }
    auto registered = std::make_unique<Registered>();
    registered->key = session;
    registered->session = std::move(companionSession);
    if (services_.makeEditorHost) {
        registered->editor = services_.makeEditorHost(*registered->session);
    }
    sessions_.emplace(session.get(), std::move(registered));
    refreshAvailability();
}

// The window is recorded even if registration failed, but window() does not return it until the
// session has an entry.
void TessarineCompanion::attachWindow(QObject* window, const SessionKey& session) {
    registerSession(session);
    if (session) {
        windows_[session.get()] = SessionWindow{session, window};
    }
}

// The entry must be gone before connectionChanged runs, or connectedSessions would still list the
// session and its transfers would go on. A null key removes just the entries of dead sessions and
// emits no signal.
void TessarineCompanion::unregisterSession(const SessionKey& session) {
    TessarineSession* leaving = session.get();
    // The entries of sessions already gone go with it.
    std::erase_if(sessions_,
                  [leaving](const auto& item) { return item.first == leaving || !item.second->key; });
    std::erase_if(windows_, [](const auto& item) { return !item.second.key; });
    connectionChanged();
    if (leaving) {
        emit sessionUnregistered(leaving);
    }
}

bool TessarineCompanion::isRegistered(const SessionKey& session) const {
    return entry(session) != nullptr;
}

QObject* TessarineCompanion::window(const SessionKey& session) const {
    if (!entry(session)) {
        return nullptr;
    }
    auto found = windows_.find(session.get());
    return found != windows_.end() && found->second.key == session ? found->second.window.data() : nullptr;
}

CompanionSession* TessarineCompanion::session(const SessionKey& session) const {
    Registered* registered = entry(session);
    return registered ? registered->session.get() : nullptr;
}

// Drives without an image path are left out. A file served by two drives appears twice, since
// duplicates are not removed.
QList<QUrl> TessarineCompanion::assignedURLs(const VirtualDrive* excluding) const {
    QList<QUrl> urls;
    for (const auto& [key, registered] : sessions_) {
        if (!registered->key) {
            continue;
        }
        for (TessarineHost* host : {&registered->session->serialHost(), &registered->session->tcpHost()}) {
            for (const std::shared_ptr<VirtualDrive>& drive : host->virtualDrives.get()) {
                if (drive.get() == excluding) {
                    continue;
                }
                std::string path = drive->imagePath();
                if (!path.empty()) {
                    urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
                }
            }
        }
    }
    return urls;
}

// The pointers belong to the registry and are valid while their entries stay in it. Code that
// waits should keep the SessionKey and look the session up again, as completeTransfer does.
std::vector<std::pair<common::Uuid, CompanionSession*>> TessarineCompanion::connectedSessions() const {
    std::vector<std::pair<common::Uuid, CompanionSession*>> connected;
    for (const auto& [key, registered] : sessions_) {
        CompanionSession& session = *registered->session;
        if (!registered->key || session.connectionType() != CompanionSession::Transport::serial ||
            !session.serialIsConnected() || session.serialPortName().isEmpty()) {
            continue;
        }
        connected.emplace_back(session.serialConnectionIdentity(), &session);
    }
    return connected;
}

// ---- The companion application ----

bool TessarineCompanion::passes(const QString& location) const {
    return CompanionApplication::passes(location, services_.shortVersion);
}

// The first candidate that passes the version check wins. The current location is checked again
// along with the others, so one that no longer passes is replaced, or cleared when none does.
void TessarineCompanion::refreshAvailability() {
    std::optional<QString> registered;
    if (services_.registeredApplicationLocation) {
        registered = services_.registeredApplicationLocation();
    }
    std::optional<QString> found;
    for (const QString& candidate : CompanionApplication::candidates(
             applicationLocation_, services_.fixedApplicationLocation, registered)) {
        if (passes(candidate)) {
            found = candidate;
            break;
        }
    }
    // Set before the availability, so a slot called directly by editorAvailableChanged already
    // reads the new location.
    setApplicationLocation(found);
    setEditorAvailable(found.has_value());
}

void TessarineCompanion::setApplicationLocation(std::optional<QString> location) {
    applicationLocation_ = std::move(location);
    if (receiver_) {
        receiver_->setPeerDesktopEntry(peerDesktopEntry());
    }
}

std::string TessarineCompanion::peerDesktopEntry() const {
    return applicationLocation_ ? applicationLocation_->toStdString() : std::string();
}

void TessarineCompanion::locateYarrowRozo() {
    if (!services_.userInterface) {
        return;
    }
    // The chooser may answer after this object is gone, so the callback holds a guarded pointer
    // and does nothing then.
    QPointer<TessarineCompanion> self(this);
    services_.userInterface->chooseDesktopEntry(QString::fromUtf8(CompanionApplication::chooserTitle),
                                                [self](std::optional<QString> location) {
                                                    if (self) {
                                                        self->chosenApplication(location);
                                                    }
                                                });
}

// No location means that nothing was chosen, and nothing changes. A choice that fails the check
// brings a notice and leaves the earlier location in use.
void TessarineCompanion::chosenApplication(const std::optional<QString>& location) {
    if (!location) {
        return;
    }
    if (passes(*location)) {
        setApplicationLocation(*location);
        setEditorAvailable(true);
    } else {
        setNotice(QString::fromUtf8(chosenApplicationNotice));
    }
}

// A missing application, a session that could not be registered and a missing editor host all lead
// to the same notice.
void TessarineCompanion::edit(std::int64_t driveNumber, const SessionKey& session) {
    registerSession(session);
    Registered* registered = entry(session);
    if (editorAvailable_ && registered && registered->editor) {
        registered->editor->edit(driveNumber);
        return;
    }
    setNotice(QString::fromUtf8(editorNotice));
}

// Signals real changes alone, so the refresh at each registration does not disturb the views when
// the result is the same.
void TessarineCompanion::setEditorAvailable(bool available) {
    if (editorAvailable_ == available) {
        return;
    }
    editorAvailable_ = available;
    emit editorAvailableChanged(available);
}

// Emits even when the text is unchanged, so a failure that happens twice is announced twice.
void TessarineCompanion::setNotice(std::optional<QString> text) {
    notice_ = std::move(text);
    emit noticeChanged();
}

void TessarineCompanion::setStatusMessage(std::optional<QString> text) {
    statusMessage_ = std::move(text);
    emit statusMessageChanged();
}

// The folder is created first because it may not exist before the first disk arrives; if that
// fails, the notice gives the reason and nothing is shown.
void TessarineCompanion::revealReceivedDisks() {
    try {
        ReceivedDiskFolder::createFolders(services_.receivedDisksRoot);
    } catch (const std::exception& failure) {
        setNotice(userMessage(failure));
        return;
    }
    if (services_.userInterface) {
        services_.userInterface->showFolder(QString::fromStdString(services_.receivedDisksRoot));
    }
}
