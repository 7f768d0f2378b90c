#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Model/VirtualSerial/VirtualSerialTCPListener.h"
#include "Model/VirtualSerial/VirtualSerialTCPSocket.h"

// The TCP network that the bridges of virtual serial channels use. The engine reaches sockets only
// through this interface, which arrives with the host's environment: the application gives the real
// one (src/Drivers), tests a fake.
class VirtualSerialTCPNetwork {
  public:
    // An opened socket or listener, or the reason it could not be opened at once.
    template <typename T> struct Opened {
        std::shared_ptr<T> value;
        std::string error; // set when value is null
    };

    // The peer of an accepted connection, as text ("192.168.1.20"; IPv4 peers as IPv4).
    using AcceptHandler =
        std::function<void(std::shared_ptr<VirtualSerialTCPSocket> socket, std::string remoteAddress)>;
    // A listener that stopped working after it was made.
    using FailureHandler = std::function<void(std::string error)>;
    // A listener began refusing connections because `openConnections` accepted ones are open, the
    // most it keeps: told once at the start of each run of refusals (the run ends when a connection
    // is accepted again).
    using RefusalHandler = std::function<void(int openConnections)>;

    virtual ~VirtualSerialTCPNetwork() = default;

    // Begins an outgoing connection to the host (name or address) and port. Fails at once only
    // when the outcome is already known (a refused address, an unusable host text); otherwise the
    // socket reports its end later. The socket is already connecting, but reports nothing until
    // it is started.
    virtual Opened<VirtualSerialTCPSocket> connect(const std::string& host, std::uint16_t port) = 0;
    // Listens on the port on every interface. Accepted connections, refusals and a later failure
    // are reported on the engine's thread; accepted sockets are not started.
    virtual Opened<VirtualSerialTCPListener> listen(std::uint16_t port, AcceptHandler accepted,
                                                    FailureHandler failed, RefusalHandler refused) = 0;

    // A network for a host that has none: every connect and listen fails with unavailableMessage.
    static std::shared_ptr<VirtualSerialTCPNetwork> unavailable();

    static constexpr const char* unavailableMessage = "no TCP network is set up";
};
