#pragma once

#include "common/Uuid.h"

#include <QObject>
#include <QString>

class TessarineHost;

// One session (a connection document) as the companion integration sees it: its two hosts, the
// transport it uses and the state of its serial connection. The application adapts its connection
// documents to this; tests use plain hosts. Main thread only.
class CompanionSession {
  public:
    enum class Transport { serial, network };

    virtual ~CompanionSession() = default;

    // The document object; its identity is the registry key and its lifetime the session's.
    virtual QObject* document() const = 0;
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
