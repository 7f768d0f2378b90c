#pragma once

#include "Companion/Integration/CompanionSession.h"
#include "Companion/Integration/TessarineCompanion.h"
#include "profiles/SessionRegistration.h"

#include <QPointer>

#include <memory>

class TessarineDocument;

// A connection document as a companion session: reads its transport, drivers and hosts each time, so
// a replaced driver is seen at once.
class DocumentCompanionSession final : public CompanionSession {
  public:
    explicit DocumentCompanionSession(TessarineDocument& document);

    QObject* document() const override;
    Transport connectionType() const override;
    TessarineHost& serialHost() override;
    TessarineHost& tcpHost() override;
    bool serialIsConnected() const override;
    common::Uuid serialConnectionIdentity() const override;
    QString serialPortName() const override;

    // The session factory the companion object is made with: connection documents only.
    static TessarineCompanion::SessionFactory factory();

  private:
    QPointer<TessarineDocument> document_;
};

// Announces the workspace's live session to the companion object (hand it to the workspace model).
class CompanionSessionRegistration final : public SessionRegistration {
  public:
    explicit CompanionSessionRegistration(TessarineCompanion& companion) : companion_(&companion) {}
    void registerSession(TessarineDocument& document) override;
    void unregisterSession(TessarineDocument& document) override;

  private:
    QPointer<TessarineCompanion> companion_;
};
