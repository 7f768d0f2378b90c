#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "Model/Engine/TessarineBytes.h"

// A printer that gathers the guest's print job. The host holds its backend as a shared object
// (std::shared_ptr) through this interface.
class TessarinePrinterBackend {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~TessarinePrinterBackend() = default;

    virtual std::string name() const = 0;
    // A one-word state for display.
    virtual std::string state() const = 0;
    // Bytes written since the last reset.
    virtual std::int64_t bytesReceived() const = 0;
    // Bytes of the job in progress (not yet flushed).
    virtual std::int64_t pendingBytes() const = 0;
    // Jobs flushed since the last reset.
    virtual std::int64_t flushedJobs() const = 0;
    virtual std::optional<TimePoint> lastFlushedAt() const = 0;
    // Path of a file that the backend itself wrote for the last job.
    virtual std::optional<std::string> lastOutputURL() const = 0;
    virtual std::string previewText() const = 0;
    // Changes whenever previewText() may have changed, so that a holder re-reads the preview only
    // then (it stays the same for every byte of a job past its preview).
    virtual std::uint64_t previewRevision() const = 0;
    virtual std::optional<std::string> lastError() const = 0;

    // Appends bytes to the job in progress.
    virtual void write(ByteView bytes) = 0;
    // Ends the job in progress and returns its bytes; nothing when there is no job.
    virtual std::optional<Bytes> flush() = 0;
    // Forgets the job in progress, the last job and all counters.
    virtual void reset() = 0;
};
