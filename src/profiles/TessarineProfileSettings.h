#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// One saved connection setup: the transport in use, the serial and network parameters, the disks
// of each transport's drives and two host switches. A new record carries the defaults below.
struct TessarineProfileSettings {
    enum class ConnectionType { serial, network };

    // One disk image assigned to one drive. The bookmark bytes are kept and handed on unchanged;
    // nothing on this platform reads them.
    struct DiskReference {
        qint64 driveNumber = 0;
        QString imagePath;
        QByteArray bookmarkData;

        friend bool operator==(const DiskReference&, const DiskReference&) = default;
    };

    struct Serial {
        QString portName;
        qint64 baudRate = 57600;
        bool logging = false;
        bool autoConnect = false;
        QList<DiskReference> disks;

        friend bool operator==(const Serial&, const Serial&) = default;
    };

    struct Network {
        QString ipAddress;
        quint32 ipPort = 6809;
        bool logging = false;
        bool autoConnect = false;
        QList<DiskReference> disks;

        friend bool operator==(const Network&, const Network&) = default;
    };

    ConnectionType connectionType = ConnectionType::serial;
    Serial serial;
    Network network;
    bool detailedOpcodeLogging = false;
    bool hdbDOSMapping = true;

    // "serial" or "network".
    static QString rawValue(ConnectionType type);

    friend bool operator==(const TessarineProfileSettings&, const TessarineProfileSettings&) = default;
};
