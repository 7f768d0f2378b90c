#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Model/Engine/TessarineBytes.h"
#include "Model/VirtualSerial/TelnetCodec.h"
#include "Model/VirtualSerial/VirtualSerialTCPSocket.h"

// The bridge of one virtual serial channel to a TCP peer: an outgoing connection or an accepted
// one. The host owns it (as a shared object) and compares bridges by identity. With telnet on,
// the bridge opens with the host's negotiation, strips telnet commands from what the peer sends
// (answering refusals itself) and escapes what the guest sends.
class VirtualSerialTCPConnection : public std::enable_shared_from_this<VirtualSerialTCPConnection> {
  public:
    // Payload bytes for the guest (never empty).
    using ReceiveHandler = std::function<void(VirtualSerialTCPConnection&, Bytes)>;
    // The connection ended: the peer finished, an error, or it could not be made.
    using CloseHandler = std::function<void(VirtualSerialTCPConnection&)>;

    VirtualSerialTCPConnection(std::shared_ptr<VirtualSerialTCPSocket> connection, std::string host,
                               std::uint16_t port, bool telnetMode, ReceiveHandler onReceive,
                               CloseHandler onClose);
    virtual ~VirtualSerialTCPConnection() = default;
    VirtualSerialTCPConnection(const VirtualSerialTCPConnection&) = delete;
    VirtualSerialTCPConnection& operator=(const VirtualSerialTCPConnection&) = delete;

    // Begins reporting what the peer sends; with telnet on, first sends the opening negotiation.
    virtual void start();
    // Bytes the guest wrote on the bridged channel. Empty data is ignored.
    virtual void send(ByteView data);
    // Ends the connection. Releasing the object does not.
    virtual void close();
    // Holds back (false) or lets through (true) what the peer sends, while the guest catches up.
    virtual void setReceiving(bool receiving);

    // The host connected to, or the peer address of an accepted connection.
    const std::string& host() const { return host_; }
    // The remote port of an outgoing connection, or the local listening port of an accepted one.
    std::uint16_t port() const { return port_; }
    bool telnetMode() const { return telnetMode_; }

  protected:
    // A bridge without a connection of its own (test doubles override the operations).
    VirtualSerialTCPConnection(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

  private:
    void received(Bytes bytes);
    void sendInitialTelnetNegotiationIfNeeded();

    std::shared_ptr<VirtualSerialTCPSocket> connection_;
    ReceiveHandler onReceive_;
    CloseHandler onClose_;
    bool telnetMode_ = false;
    TelnetCodec telnetCodec_;
    bool sentInitialTelnetNegotiation_ = false;
    std::string host_;
    std::uint16_t port_;
};
