#pragma once

#include <QObject>
#include <memory>

#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

class QHostAddress;
class QTcpServer;

// A listening port of "tcp listen" on a QTcpServer on every interface (IPv4 and IPv6). Each
// accepted connection is handed over at once as a socket that is not started, with the peer's
// address (an IPv4 peer reached through IPv6 as plain IPv4).
class QtVirtualSerialTCPListener final : public VirtualSerialTCPListener {
  public:
    static VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>
    open(std::uint16_t port, VirtualSerialTCPNetwork::AcceptHandler accepted,
         VirtualSerialTCPNetwork::FailureHandler failed);

    ~QtVirtualSerialTCPListener() override;
    void cancel() override;

    // "192.168.1.20", "::1"; "::ffff:192.168.1.20" is written as "192.168.1.20".
    static std::string addressDescription(const QHostAddress& address);

  private:
    QtVirtualSerialTCPListener(std::unique_ptr<QTcpServer> server,
                               VirtualSerialTCPNetwork::AcceptHandler accepted,
                               VirtualSerialTCPNetwork::FailureHandler failed);
    void acceptPending();

    std::unique_ptr<QObject> context_;
    std::unique_ptr<QTcpServer> server_;
    VirtualSerialTCPNetwork::AcceptHandler accepted_;
    VirtualSerialTCPNetwork::FailureHandler failed_;
};
