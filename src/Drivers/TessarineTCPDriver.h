#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <memory>

#include "Model/Engine/TessarineBytes.h"
#include "Model/Engine/TessarineDelegate.h"
#include "Model/Engine/TessarineHostEnvironment.h"

namespace common {
class Console;
}
class TessarineHost;
class QIODevice;
class QSocketNotifier;
class QTcpSocket;

// The transport that links one TessarineHost to a guest over TCP. The driver is the client: it
// connects to ipAddress:ipPort, hands every block the guest sends (at most 1024 bytes each, in
// order) to its host on the main thread as soon as it arrives, and writes the host's replies
// whole. It never reconnects by itself. Its messages go to the console as single lines; no
// failure reaches the caller.
//
// Each connection has a generation; bytes of a connection that has been stopped or replaced
// never reach the host. Whenever a connection ends the host's wire framing is reset, and a
// connection that cannot be opened leaves the driver stopped.
class TessarineTCPDriver final : public QObject, public TessarineDelegate {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(quint32 ipPort READ ipPort NOTIFY ipPortChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY lastErrorChanged)

  public:
    static constexpr quint32 defaultPort = 6809;
    static constexpr qint64 readBlockSize = 1024;

    explicit TessarineTCPDriver(TessarineHostEnvironment environment, QObject* parent = nullptr);
    ~TessarineTCPDriver() override;

    TessarineHost& host() { return *host_; }
    const TessarineHost& host() const { return *host_; }

    QString ipAddress() const { return ipAddress_; }
    quint32 ipPort() const { return ipPort_; }
    bool logging() const { return logging_; }
    // A connection is wanted (set by connect(), cleared by stop()).
    bool connectionRequested() const { return wantsConnection_; }
    bool connected() const { return connected_; }
    QUuid streamGeneration() const { return streamGeneration_; }
    // Why the last connection could not be opened or ended, in the socket's own words ("Connection
    // refused", "The remote host closed the connection"); empty when it has not failed. Kept until
    // the next connect().
    QString lastError() const { return lastError_; }

    // Stops, then stores the settings; never connects.
    void configure(const QString& ipAddress, quint32 ipPort, bool logging);
    // Stores address and port (logging keeps its value), stops and opens a new connection.
    void connect(const QString& ipAddress, quint32 ipPort);
    // Opens a new connection to ipAddress:ipPort.
    void connect();
    void stop();

    // TessarineDelegate
    void dataAvailable(TessarineHost& host, ByteView data) override;
    void transactionCompleted(std::uint8_t opCode) override;

    // Writes all bytes to the device, pass after pass, each pass writing what is still unwritten.
    // Returns false when a pass writes nothing; the rest of the block is then abandoned.
    static bool writeWhole(QIODevice& device, ByteView bytes);

  signals:
    void connectedChanged(bool connected);
    void ipAddressChanged(const QString& ipAddress);
    void ipPortChanged(quint32 ipPort);
    void lastErrorChanged(const QString& lastError);

  private:
    // Stores the address and port, announcing each that changes.
    void setEndpoint(const QString& ipAddress, quint32 ipPort);
    void reconnect();
    void send(ByteView bytes);
    void readAvailable(QTcpSocket* socket);
    void readFailed(QTcpSocket* socket);
    void socketConnected(QTcpSocket* socket);
    void socketError(QTcpSocket* socket);
    void socketDisconnected(QTcpSocket* socket);
    void discardSocket();
    void setConnected(bool value);
    void note(const QString& message);
    void setLastError(const QString& error);

    QTcpSocket* socket_ = nullptr;
    // Watches the connected socket's descriptor for the whole connection; the driver reads the
    // descriptor itself, so one readiness costs one notification and one read.
    QSocketNotifier* readNotifier_ = nullptr;
    bool socketOpened_ = false;
    bool wantsConnection_ = false;
    QUuid streamGeneration_ = QUuid::createUuid();
    bool connected_ = false;
    bool quit_ = false;
    bool logging_ = false;
    QString ipAddress_;
    QString lastError_;
    quint32 ipPort_ = defaultPort;
    common::Console& console_;
    std::unique_ptr<TessarineHost> host_;
};
