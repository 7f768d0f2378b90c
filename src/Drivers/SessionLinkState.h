#pragma once

#include <QString>
#include <QUuid>
#include <QtGlobal>

// What the main window's views read of a session's two transports, taken at one moment. The
// presenters work on these snapshots, so they are tested without drivers or a display.

enum class LinkTransport { serial, network };

struct SerialLinkState {
    QString portName;
    qint32 baudRate = 57600;
    bool isConnected = false;
    bool isWaitingForPort = false;
    bool connectionRequested = false;
    // Why the port could not be opened, in the system's words; empty when it has not failed.
    QString lastError{};
    // Renewed each time the port opens, so a peer can tell one opening from the next.
    QUuid connectionIdentity{};
};

struct NetworkLinkState {
    QString ipAddress;
    quint32 ipPort = 6809;
    bool connected = false;
    bool connectionRequested = false;
    // Why the last connection failed or ended, in the socket's words; empty when it has not.
    QString lastError{};
};

struct SessionLinkState {
    LinkTransport transport = LinkTransport::serial;
    SerialLinkState serial;
    NetworkLinkState network;
    // Disk addressing: HDB-DOS separate disks when set, Tessarine slots otherwise; and whether it
    // may change now (no link is wanted and no guest request is under way).
    bool hdbDOSMapping = false;
    bool canChangeDiskMapping = true;
    // Both transports' hosts log every operation in detail.
    bool detailedLogging = false;

    // Whether the transport in use is connected.
    bool isConnected() const {
        return transport == LinkTransport::network ? network.connected : serial.isConnected;
    }
    // Why the transport in use failed, if it did.
    QString lastError() const {
        return transport == LinkTransport::network ? network.lastError : serial.lastError;
    }
};
