#pragma once

// A listening TCP port made for "tcp listen". It accepts connections until it is cancelled.
class VirtualSerialTCPListener {
  public:
    virtual ~VirtualSerialTCPListener() = default;
    // Stops listening and frees the port. Nothing is reported afterwards.
    virtual void cancel() = 0;
};
