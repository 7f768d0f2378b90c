// Virtual serial channels and /Z windows. The channel code fills these in.
#include "TessarineHost.h"

void TessarineHost::writeVirtualSerial(std::uint8_t /*channel*/, ByteView /*data*/) {
    // No channels yet: guest bytes for a channel are dropped.
}

void TessarineHost::refreshVirtualSerialChannelStatuses() {}

void TessarineHost::resetVirtualWindows() {}
