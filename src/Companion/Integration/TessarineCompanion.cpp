#include "Companion/Integration/TessarineCompanion.h"

#include "Companion/CompanionServer.h"
#include "Companion/Integration/CompanionApplication.h"
#include "Companion/Integration/ReceivedDiskFolder.h"
#include "Model/Drives/VirtualDrive.h"
#include "Model/Engine/TessarineHost.h"
#include "platform/UserMessage.h"

struct TessarineCompanion::Registered {
    QPointer<QObject> document;
    std::unique_ptr<CompanionSession> session;
    QPointer<QObject> window;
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
    services.registeredApplicationLocation = &CompanionApplication::registeredLocation;
    services.receivedDisksRoot = ReceivedDiskFolder::standardRoot();
    services.receiverConfiguration = [] { return CompanionValidation::configuration(false); };
    return services;
}

TessarineCompanion::TessarineCompanion(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

TessarineCompanion::~TessarineCompanion() {
    stopReceiving();
}

// ---- Session registry ----

TessarineCompanion::Registered* TessarineCompanion::entry(QObject* document) const {
    auto found = documents_.find(document);
    if (found == documents_.end() || found->second->document.data() != document) {
        return nullptr;
    }
    return found->second.get();
}

void TessarineCompanion::registerDocument(QObject* document) {
    if (!document) {
        return;
    }
    auto found = documents_.find(document);
    if (found != documents_.end()) {
        if (!found->second->document.isNull()) {
            return;
        }
        // An entry whose document is gone: a new document now has its address.
        documents_.erase(found);
    }
    std::unique_ptr<CompanionSession> session =
        services_.makeSession ? services_.makeSession(document) : nullptr;
    if (!session) {
        return;
    }
    auto registered = std::make_unique<Registered>();
    registered->document = document;
    registered->session = std::move(session);
    if (services_.makeEditorHost) {
        registered->editor = services_.makeEditorHost(*registered->session);
    }
    documents_.emplace(document, std::move(registered));
    refreshAvailability();
}

void TessarineCompanion::attachWindow(QObject* window, QObject* document) {
    registerDocument(document);
    if (Registered* registered = entry(document)) {
        registered->window = window;
    }
}

void TessarineCompanion::unregisterDocument(QObject* document) {
    documents_.erase(document);
    connectionChanged();
    emit documentUnregistered(document);
}

bool TessarineCompanion::isRegistered(QObject* document) const {
    return entry(document) != nullptr;
}

QObject* TessarineCompanion::window(QObject* document) const {
    Registered* registered = entry(document);
    return registered ? registered->window.data() : nullptr;
}

CompanionSession* TessarineCompanion::session(QObject* document) const {
    Registered* registered = entry(document);
    return registered ? registered->session.get() : nullptr;
}

QList<QUrl> TessarineCompanion::assignedURLs(const VirtualDrive* excluding) const {
    QList<QUrl> urls;
    for (const auto& [key, registered] : documents_) {
        if (registered->document.isNull()) {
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

std::vector<std::pair<common::Uuid, CompanionSession*>> TessarineCompanion::connectedDocuments() const {
    std::vector<std::pair<common::Uuid, CompanionSession*>> connected;
    for (const auto& [key, registered] : documents_) {
        CompanionSession& session = *registered->session;
        if (registered->document.isNull() ||
            session.connectionType() != CompanionSession::Transport::serial || !session.serialIsConnected() ||
            session.serialPortName().isEmpty()) {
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
    QPointer<TessarineCompanion> self(this);
    services_.userInterface->chooseDesktopEntry(QString::fromUtf8(CompanionApplication::chooserTitle),
                                                [self](std::optional<QString> location) {
                                                    if (self) {
                                                        self->chosenApplication(location);
                                                    }
                                                });
}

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

void TessarineCompanion::edit(std::int64_t driveNumber, QObject* document) {
    registerDocument(document);
    Registered* registered = entry(document);
    if (editorAvailable_ && registered && registered->editor) {
        registered->editor->edit(driveNumber);
        return;
    }
    setNotice(QString::fromUtf8(editorNotice));
}

void TessarineCompanion::setEditorAvailable(bool available) {
    if (editorAvailable_ == available) {
        return;
    }
    editorAvailable_ = available;
    emit editorAvailableChanged(available);
}

void TessarineCompanion::setNotice(std::optional<QString> text) {
    notice_ = std::move(text);
    emit noticeChanged();
}

void TessarineCompanion::setStatusMessage(std::optional<QString> text) {
    statusMessage_ = std::move(text);
    emit statusMessageChanged();
}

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
