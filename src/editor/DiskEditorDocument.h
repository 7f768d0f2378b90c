#pragma once

#include <functional>
#include <utility>

class TessarineHost;

// The connection document whose drives an editor host leases, as the editor sees it: the host of
// its current connection (the TCP driver's when the document is on the network, the serial
// driver's otherwise). The editor host asks afresh at every step, so a change of connection type
// between two steps is seen. The layer that owns the real document adapts it (the editor does not
// link the transports); `FunctionDiskEditorDocument` adapts a function.
class DiskEditorDocument {
  public:
    virtual ~DiskEditorDocument() = default;

    // The host in use now; none when the document has no host.
    virtual TessarineHost* currentHost() const = 0;
};

// A document made of a function, which holds whatever keeps the real document alive.
class FunctionDiskEditorDocument : public DiskEditorDocument {
  public:
    explicit FunctionDiskEditorDocument(std::function<TessarineHost*()> current)
        : current_(std::move(current)) {}
    TessarineHost* currentHost() const override { return current_ ? current_() : nullptr; }

  private:
    std::function<TessarineHost*()> current_;
};
