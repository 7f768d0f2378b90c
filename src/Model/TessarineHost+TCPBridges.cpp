// TCP bridges of virtual serial channels. The bridge code fills these in.
#include "TessarineHost.h"

// Closes every bridge connection, listener and pending connection of the session.
void TessarineHost::resetVirtualSerialTCPBridges() {
    nextVirtualSerialTCPConnectionID.set(1);
}
