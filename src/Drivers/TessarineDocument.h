#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "Model/Drives/DiscardedDiskChanges.h"
#include "Model/Engine/TessarineHostEnvironment.h"

class SerialPortWatcher;
class TessarineHost;
class TessarineSerialDriver;
class TessarineTCPDriver;

// One connection setup: a serial transport and a TCP transport, each with its own host, and the
// transport the user works with. The document keeps the detailed-logging flag and the HDB-DOS
// mapping equal on both hosts; it never connects, stops or configures a driver itself.
//
// Every assignment of one of its five properties is announced, also when the value is the same
// (the mapping changes only through setHDBDOSMapping, which ignores equal values). Main thread
// only.
class TessarineDocument final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool detailedOpcodeLogging READ detailedOpcodeLogging WRITE setDetailedOpcodeLogging NOTIFY
                   detailedOpcodeLoggingChanged)
    Q_PROPERTY(bool hdbDOSMapping READ hdbDOSMapping NOTIFY hdbDOSMappingChanged)

  public:
    enum class ConnectionType { serial, network };
    Q_ENUM(ConnectionType)
    static constexpr std::array<ConnectionType, 2> allConnectionTypes{ConnectionType::serial,
                                                                      ConnectionType::network};
    // "serial" or "network": the type's identity and its coded form.
    static QString rawValue(ConnectionType type);
    // The type of a coded value; none for any other text.
    static std::optional<ConnectionType> connectionTypeFromRawValue(const QString& rawValue);

    // The serial driver watches its port through serialPorts, which must outlive the document.
    TessarineDocument(TessarineHostEnvironment environment, SerialPortWatcher& serialPorts,
                      ConnectionType connectionType, QObject* parent = nullptr);
    ~TessarineDocument() override;

    TessarineSerialDriver& serialDriver() const { return *serialDriver_; }
    TessarineTCPDriver& tcpDriver() const { return *tcpDriver_; }
    bool detailedOpcodeLogging() const { return detailedOpcodeLogging_; }
    ConnectionType connectionType() const { return connectionType_; }
    bool hdbDOSMapping() const { return hdbDOSMapping_; }

    // Replaces a driver (the old one is destroyed); the new driver's host takes the document's
    // logging and mapping flags.
    void setSerialDriver(std::unique_ptr<TessarineSerialDriver> driver);
    void setTcpDriver(std::unique_ptr<TessarineTCPDriver> driver);
    // Copies the flag to both hosts.
    void setDetailedOpcodeLogging(bool value);
    // Only stores: switching transports is the caller's work.
    void setConnectionType(ConnectionType type);

    // Receives the guest's changes that either host drops (a changed drive ejected, replaced or
    // reloaded), with the transport of that host; kept for the hosts of later drivers too.
    using DiscardedChangesKeeper = std::function<void(ConnectionType, DiscardedDiskChanges)>;
    void setDiscardedChangesKeeper(DiscardedChangesKeeper keeper);

    // Whether neither host holds unprocessed guest bytes or an open guest transaction: the moment
    // at which disks may change under the guest.
    bool hostsAtDiskChangeBoundary() const;
    // The program ends: each host's print job in progress is ended and delivered
    // (TessarineHost::endPrintJobForEnding). Answers the bytes handed to the printer output and
    // those dropped because no output is chosen.
    struct EndedPrintJobs {
        std::size_t deliveredBytes = 0;
        std::size_t droppedBytes = 0;
    };
    EndedPrintJobs endPrintJobsForEnding();
    // Whether a drive of either host is leased to the disk editor or a disk transfer.
    bool anyDriveBeingEdited() const;
    // Whether the mapping may change now: neither driver wants a connection and neither host
    // holds unprocessed guest bytes or an open guest transaction.
    bool canChangeDiskMapping() const;
    // Changes the mapping on both hosts and the document when it differs and may change now;
    // otherwise nothing happens.
    void setHDBDOSMapping(bool value);

  signals:
    void serialDriverChanged();
    void tcpDriverChanged();
    void detailedOpcodeLoggingChanged(bool value);
    void connectionTypeChanged(TessarineDocument::ConnectionType type);
    void hdbDOSMappingChanged(bool value);

  private:
    void applyLoggingPreferences();
    void applyDiscardedChangesKeeper();

    std::unique_ptr<TessarineSerialDriver> serialDriver_;
    std::unique_ptr<TessarineTCPDriver> tcpDriver_;
    bool detailedOpcodeLogging_ = false;
    ConnectionType connectionType_ = ConnectionType::serial;
    bool hdbDOSMapping_ = false;
    DiscardedChangesKeeper discardedChangesKeeper_;
};
