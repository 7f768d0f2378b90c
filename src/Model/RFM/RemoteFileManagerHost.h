#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Model/Engine/TessarineBytes.h"
#include "common/Clock.h"
#include "common/Console.h"

// What the remote file manager needs of the host that owns it: the root folder, the way back to
// the guest, the framing of the guest's input and the log. The host implements it; nothing else
// of the host is reachable from the remote file manager.
class RemoteFileManagerHost {
  public:
    // A step of an operation: receives every unconsumed guest byte, its own frame first, and
    // returns how many it consumed (below 1 while its frame is incomplete).
    using Step = std::function<int(ByteView data)>;

    virtual ~RemoteFileManagerHost() = default;

    // The host folder that the guest's paths are rooted in.
    virtual const std::string& rootPath() const = 0;
    // Sends reply bytes to the guest.
    virtual void reply(ByteView data) = 0;
    // Hands the guest's next bytes to step: the next frame of the operation in progress.
    virtual void installStep(Step step) = 0;
    // Ends the operation in progress: the guest's next byte starts a new operation.
    virtual void resetState() = 0;
    // Tells the transport that the operation in progress is over.
    virtual void notifyTransactionCompleted() = 0;
    // A line for the activity log (unfiltered), and a report filtered and printed as the host's
    // own reports are.
    virtual void appendLogLine(const std::string& line) = 0;
    virtual void reportActivity(const std::string& message, bool isFrequent, bool isError) = 0;
    // Standard output and the host's clock.
    virtual common::Console& console() const = 0;
    virtual const common::Clock& clock() const = 0;
    // The name of a get-status or set-status code as the log shows it ("SS.Size").
    virtual std::string ssCodeName(std::int64_t code) const = 0;
};
