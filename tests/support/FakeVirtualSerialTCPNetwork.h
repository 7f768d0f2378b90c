#pragma once

// A TCP network held in memory for engine tests: it records every connection and listener the
// host asks for, and lets the test play the peers (deliver bytes, end a connection, accept one).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

class FakeVirtualSerialTCPSocket : public VirtualSerialTCPSocket {
  public:
    void start(Handlers handlers) override {
        ++starts;
        handlers_ = std::move(handlers);
    }
    void send(ByteView data) override { sent.insert(sent.end(), data.begin(), data.end()); }
    void cancel() override {
        cancelled = true;
        ++cancels;
    }
    void setReceiving(bool value) override { receiving = value; }

    // The peer sends bytes / ends the connection (reported only once started and not cancelled).
    void deliver(const Bytes& bytes) {
        if (starts > 0 && !cancelled && handlers_.received) {
            handlers_.received(bytes);
        }
    }
    void deliver(const std::string& text) { deliver(Bytes(text.begin(), text.end())); }
    void end() {
        if (starts > 0 && !cancelled && handlers_.closed) {
            handlers_.closed();
        }
    }

    int starts = 0;
    bool cancelled = false;
    int cancels = 0;
    bool receiving = true;
    Bytes sent;

  private:
    Handlers handlers_;
};

class FakeVirtualSerialTCPListener : public VirtualSerialTCPListener {
  public:
    void cancel() override { cancelled = true; }
    bool cancelled = false;
    std::uint16_t port = 0;
    VirtualSerialTCPNetwork::AcceptHandler accepted;
    VirtualSerialTCPNetwork::FailureHandler failed;
    VirtualSerialTCPNetwork::RefusalHandler refused;

    // A peer connects from the address; the host hears of it through its scheduler.
    std::shared_ptr<FakeVirtualSerialTCPSocket> accept(const std::string& remoteAddress) {
        auto socket = std::make_shared<FakeVirtualSerialTCPSocket>();
        accepted(socket, remoteAddress);
        return socket;
    }
};

class FakeVirtualSerialTCPNetwork : public VirtualSerialTCPNetwork {
  public:
    Opened<VirtualSerialTCPSocket> connect(const std::string& host, std::uint16_t port) override {
        connects.push_back(host + ":" + std::to_string(port));
        if (refuseConnections) {
            return {nullptr, "Connection refused"};
        }
        auto socket = std::make_shared<FakeVirtualSerialTCPSocket>();
        sockets.push_back(socket);
        return {socket, {}};
    }
    Opened<VirtualSerialTCPListener> listen(std::uint16_t port, AcceptHandler accepted, FailureHandler failed,
                                            RefusalHandler refused) override {
        if (refuseListening) {
            return {nullptr, "Address already in use"};
        }
        auto listener = std::make_shared<FakeVirtualSerialTCPListener>();
        listener->port = port;
        listener->accepted = std::move(accepted);
        listener->failed = std::move(failed);
        listener->refused = std::move(refused);
        listeners.push_back(listener);
        return {listener, {}};
    }

    bool refuseConnections = false;
    bool refuseListening = false;
    std::vector<std::string> connects;
    std::vector<std::shared_ptr<FakeVirtualSerialTCPSocket>> sockets;
    std::vector<std::shared_ptr<FakeVirtualSerialTCPListener>> listeners;
};
