// TCP bridges of virtual serial channels. The bridge code fills these in; until then a channel
// has no way to reach a TCP peer.
#include "TessarineHost.h"

std::string TessarineHost::processVirtualSerialTCPCommand(const std::string& /*line*/,
                                                          std::uint8_t /*channel*/) {
    return "FAIL\n\r";
}

void TessarineHost::openVirtualSerialTCPConnection(std::uint8_t /*channel*/, const std::string& /*host*/,
                                                   std::uint16_t /*port*/, bool /*telnetMode*/) {}

// Closes every bridge connection, listener and pending connection of the session.
void TessarineHost::resetVirtualSerialTCPBridges() {
    auto bridges = virtualSerialTCPConnections();
    for (auto& [channel, connection] : bridges) {
        connection->close();
    }
    virtualSerialTCPConnections.set({});
    nextVirtualSerialTCPConnectionID.set(1);
}
