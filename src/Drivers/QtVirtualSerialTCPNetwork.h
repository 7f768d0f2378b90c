#pragma once

#include "Model/VirtualSerial/VirtualSerialTCPNetwork.h"

// The TCP network of the channel bridges on Qt sockets, used on the main thread. A numeric
// address is connected with a non-blocking connect of its own, so that a refusal the system
// already knows (a closed port on this computer) fails the command at once; a host name is
// looked up and connected by Qt, and its failure ends the bridge later.
class QtVirtualSerialTCPNetwork final : public VirtualSerialTCPNetwork {
  public:
    Opened<VirtualSerialTCPSocket> connect(const std::string& host, std::uint16_t port) override;
    Opened<VirtualSerialTCPListener> listen(std::uint16_t port, AcceptHandler accepted, FailureHandler failed,
                                            RefusalHandler refused) override;
};
