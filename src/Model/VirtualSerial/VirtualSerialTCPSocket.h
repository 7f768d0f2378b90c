#pragma once

#include <functional>

#include "Model/Engine/TessarineBytes.h"

// One TCP connection as the network gives it to a channel bridge: an outgoing connection being
// made, or an accepted one. It reports nothing until it is started, and nothing inside start();
// bytes that arrived and an end that happened before are reported once it has been started.
// Every report comes on the engine's thread.
class VirtualSerialTCPSocket {
  public:
    struct Handlers {
        // Received bytes, in order, at most a chunk of 1,024 at a time.
        std::function<void(Bytes)> received;
        // The connection ended: the peer finished, an error, or it could not be made. Reported
        // once, after every byte that arrived before the end.
        std::function<void()> closed;
    };

    virtual ~VirtualSerialTCPSocket() = default;

    virtual void start(Handlers handlers) = 0;
    // Sends the bytes whole, in order; send errors are not reported (the end is).
    virtual void send(ByteView data) = 0;
    // Ends the connection at once. Nothing is reported afterwards.
    virtual void cancel() = 0;
    // Pauses (false) or resumes (true) the reports of received bytes. While paused the peer is
    // held back by TCP flow control; an end is reported only after the bytes that came before it.
    virtual void setReceiving(bool receiving) = 0;
};
