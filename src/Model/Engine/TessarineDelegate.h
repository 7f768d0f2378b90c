#pragma once

#include <cstdint>

#include "Model/Engine/TessarineBytes.h"

class TessarineHost;

// What a transport offers its host.
class TessarineDelegate {
  public:
    virtual ~TessarineDelegate() = default;
    // Bytes for the guest; called synchronously by handlers whenever they reply.
    virtual void dataAvailable(TessarineHost& host, ByteView data) = 0;
    // An operation has ended; opCode is the host's currentTransaction.
    virtual void transactionCompleted(std::uint8_t opCode) = 0;
};
