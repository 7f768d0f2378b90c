#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

#include "Drivers/SerialPortWatcher.h"
#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineDelegate.h"
#include "Model/Engine/TessarineHostEnvironment.h"

namespace common {
class Console;
class Scheduler;
} // namespace common
class TessarineHost;

// The transport that links one TessarineHost to a guest over a serial adapter of this machine.
// It owns its host, opens the adapter's port (8N1, no flow control, DTR and RTS raised), hands
// every block of bytes that arrives to the host and writes the host's replies to the port.
//
// It never gives up on a wanted connection by itself: an absent adapter is awaited and opened as
// soon as the port watcher announces it, a port that fails to open is tried again every 2
// seconds, and an adapter that is unplugged is reopened when it returns. What happens is told
// in one-line messages on the console; no failure reaches the caller. Every release of the port
// resets the host's wire framing.
//
// Main thread only.
class TessarineSerialDriver final : public QObject, public TessarineDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(bool isWaitingForPort READ isWaitingForPort NOTIFY isWaitingForPortChanged)
    Q_PROPERTY(QString portName READ portName NOTIFY portNameChanged)
    Q_PROPERTY(qint32 baudRate READ baudRate NOTIFY baudRateChanged)
    // The reason the port last failed to open; empty when it did not fail since the last stop.
    Q_PROPERTY(QString lastOpenError READ lastOpenErrorText NOTIFY lastOpenErrorChanged)

  public:
    static constexpr qint32 defaultBaudRate = 57600;
    static constexpr std::chrono::milliseconds retryDelay{2000};
    // Replies still waiting to leave beyond this many bytes are dropped: a guest that keeps
    // asking without ever reading must not make the host hold an ever larger backlog.
    static constexpr qint64 maximumPendingOutput = 1 << 20;

    // The watcher tells the driver when its port appears or goes; it must outlive the driver.
    TessarineSerialDriver(TessarineHostEnvironment environment, SerialPortWatcher& watcher,
                          QObject* parent = nullptr);
    ~TessarineSerialDriver() override;

    TessarineHost& host() { return *host_; }
    const TessarineHost& host() const { return *host_; }

    bool logging() const { return logging_; }
    bool isConnected() const { return isConnected_; }
    QUuid connectionIdentity() const { return connectionIdentity_; }
    bool isWaitingForPort() const { return isWaitingForPort_; }
    // A connection is wanted (set by connect() with a usable port name, cleared by stop()).
    bool connectionRequested() const { return wantsConnection_; }
    std::optional<QString> lastOpenError() const { return lastOpenError_; }
    QString lastOpenErrorText() const { return lastOpenError_.value_or(QString()); }
    QString portName() const { return portName_; }
    qint32 baudRate() const { return baudRate_; }

    // Stops, then stores the settings; never connects.
    void configure(const QString& portName, qint32 baudRate, bool logging);
    // Stops, then opens the port of portName (nothing more when the name is empty).
    void connect();
    // Gives up the connection: no longer wanted, not waiting, port released.
    void stop();

    // The device path of a port name: none for an empty name; a name beginning "/dev/", or any
    // other absolute path (such as a link to a pseudo-terminal), as it is; "/dev/" + any other
    // name.
    static std::optional<QString> serialPortPath(const QString& portName);

    // TessarineDelegate
    void dataAvailable(TessarineHost& host, ByteView data) override;
    void transactionCompleted(std::uint8_t opCode) override;

  signals:
    void isConnectedChanged(bool isConnected);
    void isWaitingForPortChanged(bool isWaitingForPort);
    void portNameChanged(const QString& portName);
    void baudRateChanged(qint32 baudRate);
    void lastOpenErrorChanged(const QString& lastOpenError);

  private:
    void connectIfPossible();
    void openPort(const QString& devicePath);
    void releasePort();
    void reopenIfWanted();
    void note(const QString& message);
    void watch(const std::optional<QString>& devicePath);

    // Events of the port object and of the watcher.
    void portOpened(QSerialPort* port);
    void portReceived(QSerialPort* port);
    void portRemoved(QSerialPort* port);
    void portError(QSerialPort* port, QSerialPort::SerialPortError error);
    void serialPortsWereConnected(const QList<SerialPortDescription>& ports);
    void serialPortsWereDisconnected(const QList<SerialPortDescription>& ports);

    void raiseModemLines(QSerialPort& port);
    // Whether the device under an open port has gone (hang-up or error on its descriptor).
    static bool isHungUp(const QSerialPort& port);
    void setConnected(bool value);
    void setWaitingForPort(bool value);
    void setLastOpenError(std::optional<QString> value);
    // The text written for an error of an open port: the path, the system's text and the error kind.
    static QString fullDescription(const QString& devicePath, const QSerialPort& port,
                                   QSerialPort::SerialPortError error);

    SerialPortWatcher& watcher_;
    common::Console& console_;
    common::Scheduler& scheduler_;
    bool logging_ = false;
    bool isConnected_ = false;
    QUuid connectionIdentity_ = QUuid::createUuid();
    bool isWaitingForPort_ = false;
    QSerialPort* serialPort_ = nullptr;
    // The device path the current port object was made for.
    QString serialPortPath_;
    // Replies are being dropped because the device takes none (reported once).
    bool droppingOutput_ = false;
    bool wantsConnection_ = false;
    std::optional<QString> lastOpenError_;
    QString portName_;
    qint32 baudRate_ = defaultBaudRate;
    // The path registered with the watcher while a connection is wanted.
    std::optional<QString> watchedPath_;
    std::unique_ptr<TessarineHost> host_;
};
