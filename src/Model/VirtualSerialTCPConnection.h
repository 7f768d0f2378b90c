#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "TessarineBytes.h"

// The bridge of one virtual serial channel to a TCP peer. The host owns it and compares bridges by
// identity; the transport that carries the bytes implements it.
class VirtualSerialTCPConnection {
  public:
    virtual ~VirtualSerialTCPConnection() = default;
    VirtualSerialTCPConnection(const VirtualSerialTCPConnection&) = delete;
    VirtualSerialTCPConnection& operator=(const VirtualSerialTCPConnection&) = delete;

    // Begins the connection and its receiving.
    virtual void start() = 0;
    // Bytes the guest wrote on the bridged channel.
    virtual void send(ByteView data) = 0;
    // Ends the connection. Releasing the object does not.
    virtual void close() = 0;

    // The host connected to, or the peer address of an accepted connection.
    const std::string& host() const { return host_; }
    // The remote port of an outgoing connection, or the local listening port of an accepted one.
    std::uint16_t port() const { return port_; }

  protected:
    VirtualSerialTCPConnection(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

  private:
    std::string host_;
    std::uint16_t port_;
};
