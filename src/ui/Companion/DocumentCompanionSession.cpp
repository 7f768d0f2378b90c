/*
 * Adapts a workspace session to the interface that the companion works with. The factory turns a
 * session key into an adapter; constructing the adapter gives the session an inserter that
 * forwards disks to the companion's library insertion, and destroying it takes that inserter back.
 * The session is held by a guarded pointer, so the state queries have a fallback once it is gone,
 * while the two host accessors need it alive.
 */
#include "ui/Companion/DocumentCompanionSession.h"

#include "Companion/Integration/LibraryDiskInsertion.h"
#include "Drivers/SessionEngine.h"
#include "Drivers/TessarineSession.h"

#include <array>
#include <cstring>

namespace {

// The companion's insertion of library disks into one session, as that session's inserter.
class LibraryDiskInserter final : public ReceivedDiskInserter {
  public:
    LibraryDiskInserter(TessarineCompanion& companion, TessarineSession& session)
        : insertion_(companion, session) {}

    QCoro::Task<> insertDisk(QUrl file, std::int64_t drive, Check stillCurrent) override {
        return insertion_.mountLibraryDisk(std::move(file), drive, std::move(stillCurrent));
    }
    QCoro::Task<> insertDiskSet(std::vector<QUrl> files, Check stillCurrent, Check beforeMounting) override {
        return insertion_.mountLibraryDiskSet(std::move(files), std::move(stillCurrent),
                                              std::move(beforeMounting));
    }

  private:
    LibraryDiskInsertion insertion_;
};

} // namespace

DocumentCompanionSession::DocumentCompanionSession(TessarineSession& session, TessarineCompanion& companion)
    : session_(&session), inserter_(std::make_shared<LibraryDiskInserter>(companion, session)) {
    session.setReceivedDiskInserter(inserter_);
}

DocumentCompanionSession::~DocumentCompanionSession() {
    // The session may be destroyed before this object, and then there is nothing to detach from.
    // Otherwise the address names the very inserter that the constructor installed.
    if (session_) {
        session_->dropReceivedDiskInserter(inserter_.get());
    }
}

SessionKey DocumentCompanionSession::key() const {
    return session_ ? SessionKey(*session_) : SessionKey();
}

// Anything other than a network link counts as serial, and so does a session that is gone.
CompanionSession::Transport DocumentCompanionSession::connectionType() const {
    return session_ && session_->linkState().transport == LinkTransport::network ? Transport::network
                                                                                 : Transport::serial;
}

// Precondition for both host accessors: the session still exists and has its hosts. A reference
// cannot express "none", so the factory checks for hosts before it makes an adapter.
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
    // Zero-filled first, so the result is defined even when the session is gone and nothing is
    // copied.
    std::array<std::uint8_t, 16> bytes{};
    if (session_) {
        // A QUuid gives 16 bytes here, which fill the array exactly; the smaller of the two sizes
        // bounds the copy.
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
    return [](TessarineCompanion& companion, const SessionKey& key) -> std::unique_ptr<CompanionSession> {
        TessarineSession* session = key.get();
        // Checked before construction, because the constructor already installs an inserter in the
        // session. Null means that the key's session is gone or has no hosts to offer.
        if (!session || !SessionEngine::hasHosts(*session)) {
            return nullptr;
        }
        return std::make_unique<DocumentCompanionSession>(*session, companion);
    };
}

void CompanionSessionRegistration::registerSession(TessarineSession& session) {
    // The guarded pointer turns null when the companion is destroyed, so a later announcement is
    // dropped.
    if (companion_) {
        companion_->registerSession(session);
    }
}

void CompanionSessionRegistration::unregisterSession(TessarineSession& session) {
    if (companion_) {
        companion_->unregisterSession(session);
    }
}
