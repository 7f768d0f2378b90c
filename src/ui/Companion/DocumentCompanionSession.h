#pragma once

#include "Companion/Integration/CompanionSession.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "profiles/SessionRegistration.h"

#include <QPointer>

#include <memory>

class ReceivedDiskInserter;
class TessarineSession;

// A workspace session as a companion session: the session object is the companion's key, and its
// transport, serial link and hosts are read each time (the link through the session's value record),
// so a replaced driver or a transport switch is seen at once. While it exists, the session inserts the
// disks the companion application exports for it through the companion's received-disk insertion.
class DocumentCompanionSession final : public CompanionSession {
  public:
    DocumentCompanionSession(TessarineSession& session, TessarineCompanion& companion);
    ~DocumentCompanionSession() override;

    SessionKey key() const override;
    Transport connectionType() const override;
    TessarineHost& serialHost() override;
    TessarineHost& tcpHost() override;
    bool serialIsConnected() const override;
    common::Uuid serialConnectionIdentity() const override;
    QString serialPortName() const override;

    // The session factory the companion object is made with: workspace sessions only.
    static TessarineCompanion::SessionFactory factory();

  private:
    QPointer<TessarineSession> session_;
    std::shared_ptr<ReceivedDiskInserter> inserter_;
};

// Announces the workspace's live session to the companion object (hand it to the workspace model).
class CompanionSessionRegistration final : public SessionRegistration {
  public:
    explicit CompanionSessionRegistration(TessarineCompanion& companion) : companion_(&companion) {}
    void registerSession(TessarineSession& session) override;
    void unregisterSession(TessarineSession& session) override;

  private:
    QPointer<TessarineCompanion> companion_;
};
