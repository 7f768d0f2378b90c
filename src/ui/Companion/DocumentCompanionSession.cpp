#include "ui/Companion/DocumentCompanionSession.h"

#include "Drivers/TessarineDocument.h"
#include "Drivers/TessarineSerialDriver.h"
#include "Drivers/TessarineTCPDriver.h"

#include <array>
#include <cstring>

DocumentCompanionSession::DocumentCompanionSession(TessarineDocument& document) : document_(&document) {}

QObject* DocumentCompanionSession::document() const {
    return document_.data();
}

CompanionSession::Transport DocumentCompanionSession::connectionType() const {
    return document_->connectionType() == TessarineDocument::ConnectionType::network ? Transport::network
                                                                                     : Transport::serial;
}

TessarineHost& DocumentCompanionSession::serialHost() {
    return document_->serialDriver().host();
}

TessarineHost& DocumentCompanionSession::tcpHost() {
    return document_->tcpDriver().host();
}

bool DocumentCompanionSession::serialIsConnected() const {
    return document_ && document_->serialDriver().isConnected();
}

common::Uuid DocumentCompanionSession::serialConnectionIdentity() const {
    std::array<std::uint8_t, 16> bytes{};
    if (document_) {
        const QByteArray raw = document_->serialDriver().connectionIdentity().toRfc4122();
        std::memcpy(bytes.data(), raw.constData(),
                    std::min<std::size_t>(bytes.size(), std::size_t(raw.size())));
    }
    return common::Uuid(bytes);
}

QString DocumentCompanionSession::serialPortName() const {
    return document_ ? document_->serialDriver().portName() : QString();
}

TessarineCompanion::SessionFactory DocumentCompanionSession::factory() {
    return [](QObject* object) -> std::unique_ptr<CompanionSession> {
        auto* document = qobject_cast<TessarineDocument*>(object);
        if (!document) {
            return nullptr;
        }
        return std::make_unique<DocumentCompanionSession>(*document);
    };
}

void CompanionSessionRegistration::registerSession(TessarineDocument& document) {
    if (companion_) {
        companion_->registerDocument(&document);
    }
}

void CompanionSessionRegistration::unregisterSession(TessarineDocument& document) {
    if (companion_) {
        companion_->unregisterDocument(&document);
    }
}
