#include "ui/Companion/DocumentCompanionSession.h"

#include "Drivers/SessionEngine.h"
#include "Drivers/TessarineSession.h"

#include <array>
#include <cstring>

DocumentCompanionSession::DocumentCompanionSession(TessarineSession& session) : session_(&session) {}

QObject* DocumentCompanionSession::document() const {
    return session_.data();
}

CompanionSession::Transport DocumentCompanionSession::connectionType() const {
    return session_ && session_->linkState().transport == LinkTransport::network ? Transport::network
                                                                                 : Transport::serial;
}

TessarineHost& DocumentCompanionSession::serialHost() {
    return SessionEngine::serialHost(*session_);
}

TessarineHost& DocumentCompanionSession::tcpHost() {
    return SessionEngine::tcpHost(*session_);
}

bool DocumentCompanionSession::serialIsConnected() const {
    return session_ && session_->linkState().serial.isConnected;
}

common::Uuid DocumentCompanionSession::serialConnectionIdentity() const {
    std::array<std::uint8_t, 16> bytes{};
    if (session_) {
        const QByteArray raw = session_->linkState().serial.connectionIdentity.toRfc4122();
        std::memcpy(bytes.data(), raw.constData(),
                    std::min<std::size_t>(bytes.size(), std::size_t(raw.size())));
    }
    return common::Uuid(bytes);
}

QString DocumentCompanionSession::serialPortName() const {
    return session_ ? session_->linkState().serial.portName : QString();
}

TessarineCompanion::SessionFactory DocumentCompanionSession::factory() {
    return [](QObject* object) -> std::unique_ptr<CompanionSession> {
        auto* session = qobject_cast<TessarineSession*>(object);
        if (!session || !SessionEngine::hasHosts(*session)) {
            return nullptr;
        }
        return std::make_unique<DocumentCompanionSession>(*session);
    };
}

void CompanionSessionRegistration::registerSession(TessarineSession& session) {
    if (companion_) {
        companion_->registerDocument(&session);
    }
}

void CompanionSessionRegistration::unregisterSession(TessarineSession& session) {
    if (companion_) {
        companion_->unregisterDocument(&session);
    }
}
