#pragma once

#include <QObject>
#include <memory>

#include "Model/VirtualSerial/VirtualSerialTCPSocket.h"

class QSocketNotifier;
class QTcpSocket;

// One TCP connection of a channel bridge on the Qt event loop of the main thread. It takes over
// either a QTcpSocket (an accepted connection, or one that Qt itself is looking up and connecting)
// or a descriptor whose non-blocking connect is still in progress; in that case it waits for the
// outcome itself and then hands the connected descriptor to a QTcpSocket. Reports are made from
// the event loop, never inside a call of the engine.
class QtVirtualSerialTCPSocket final : public VirtualSerialTCPSocket {
  public:
    // Guest bytes that may wait unsent (the peer does not read, or the connection is still being
    // made); past this the connection is ended, so the guest cannot grow the backlog without bound.
    static constexpr qint64 unsentLimit = 16 * 1024 * 1024;
    // Bytes read from the peer per report.
    static constexpr qint64 chunkSize = 1024;
    // Bytes Qt holds for a connection that is not read (waiting to be joined, or paused); beyond
    // them TCP flow control holds the peer back.
    static constexpr qint64 readBufferLimit = 64 * 1024;

    explicit QtVirtualSerialTCPSocket(QTcpSocket* socket);
    explicit QtVirtualSerialTCPSocket(int connectingDescriptor);
    ~QtVirtualSerialTCPSocket() override;
    QtVirtualSerialTCPSocket(const QtVirtualSerialTCPSocket&) = delete;
    QtVirtualSerialTCPSocket& operator=(const QtVirtualSerialTCPSocket&) = delete;

    void start(Handlers handlers) override;
    void send(ByteView data) override;
    void cancel() override;
    void setReceiving(bool receiving) override;

  private:
    void adopt(QTcpSocket* socket);
    void connectionSettled();
    void readAvailable();
    void ended();
    void reportEnd();
    void releaseSocket();

    // Owns the signal connections and the queued calls; they go with it.
    std::unique_ptr<QObject> context_;
    QTcpSocket* socket_ = nullptr;
    int connectingDescriptor_ = -1;
    QSocketNotifier* connectNotifier_ = nullptr;
    QByteArray unsent_;
    Handlers handlers_;
    bool started_ = false;
    bool ended_ = false;
    bool endReported_ = false;
    bool cancelled_ = false;
    bool paused_ = false;
};
