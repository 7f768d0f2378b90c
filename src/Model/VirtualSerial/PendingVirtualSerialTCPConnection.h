#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Model/VirtualSerial/VirtualSerialTCPServiceOptions.h"
#include "Model/VirtualSerial/VirtualSerialTCPSocket.h"

// An accepted connection waiting for "tcp join" (or "tcp kill"). Its socket is not started.
struct PendingVirtualSerialTCPConnection {
    std::shared_ptr<VirtualSerialTCPSocket> connection;
    std::uint16_t localPort = 0; // the listening port that accepted it
    std::string remoteAddress;   // the peer's address as text
    VirtualSerialTCPServiceOptions serviceOptions;

    bool operator==(const PendingVirtualSerialTCPConnection&) const = default;
};
