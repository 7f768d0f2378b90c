#pragma once

#include "Companion/Integration/SessionKey.h"
#include "common/Uuid.h"

#include <QObject>
#include <QString>

class TessarineHost;

// One session as the companion integration sees it: its two hosts, the transport it uses and the state
// of its serial connection. The application adapts its sessions to this; tests set the connection by
// hand. Main thread only.
class CompanionSession {
  public:
    enum class Transport { serial, network };

    virtual ~CompanionSession() = default;

    // The session this view is of: the registry's key, null once the session is gone.
    virtual SessionKey key() const = 0;
    virtual Transport connectionType() const = 0;
    virtual TessarineHost& serialHost() = 0;
    virtual TessarineHost& tcpHost() = 0;
    virtual bool serialIsConnected() const = 0;
    // Renewed each time the serial port opens.
    virtual common::Uuid serialConnectionIdentity() const = 0;
    virtual QString serialPortName() const = 0;

    // The host the session serves now.
    TessarineHost& currentHost() { return connectionType() == Transport::network ? tcpHost() : serialHost(); }
};
