#pragma once

#include <QObject>
#include <chrono>
#include <memory>

#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

class QHostAddress;
class QTcpServer;

// A listening port of "tcp listen" on a QTcpServer on every interface (IPv4 and IPv6). Each
// accepted connection is handed over at once as a socket that is not started, with the peer's
// address (an IPv4 peer reached through IPv6 as plain IPv4).
//
// Every accepted connection holds a descriptor until the guest joins or kills it, so a peer could
// open connections until the process has none left, and then the guest's service, the recovery
// copies and the profile save would fail. The listeners of the program therefore keep at most
// connectionLimit accepted connections open together and refuse the rest (accepted and closed at
// once, and said once per run of refusals), which leaves the process's other descriptors free. When the
// system has no descriptor for a connection (EMFILE, ENFILE), accepting pauses for exhaustedPause instead of
// trying again at once.
class QtVirtualSerialTCPListener final : public VirtualSerialTCPListener {
  public:
    static constexpr int connectionLimit = 128;
    static constexpr std::chrono::milliseconds exhaustedPause{1000};
    // The accepted connections of all listeners that are open now (main thread).
    static int openConnections();

    static VirtualSerialTCPNetwork::Opened<VirtualSerialTCPListener>
    open(std::uint16_t port, VirtualSerialTCPNetwork::AcceptHandler accepted,
         VirtualSerialTCPNetwork::FailureHandler failed, VirtualSerialTCPNetwork::RefusalHandler refused);

    ~QtVirtualSerialTCPListener() override;
    void cancel() override;

    // "192.168.1.20", "::1"; "::ffff:192.168.1.20" is written as "192.168.1.20".
    static std::string addressDescription(const QHostAddress& address);

  private:
    QtVirtualSerialTCPListener(std::unique_ptr<QTcpServer> server,
                               VirtualSerialTCPNetwork::AcceptHandler accepted,
                               VirtualSerialTCPNetwork::FailureHandler failed,
                               VirtualSerialTCPNetwork::RefusalHandler refused);
    void acceptPending();

    std::unique_ptr<QObject> context_;
    std::unique_ptr<QTcpServer> server_;
    VirtualSerialTCPNetwork::AcceptHandler accepted_;
    VirtualSerialTCPNetwork::FailureHandler failed_;
    VirtualSerialTCPNetwork::RefusalHandler refused_;
    bool refusing_ = false; // within a run of refusals, already told
};
