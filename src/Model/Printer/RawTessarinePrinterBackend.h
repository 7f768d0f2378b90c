#pragma once

#include <functional>

#include "Model/Printer/TessarinePrinterBackend.h"

// The host's printer: keeps the guest's job in memory exactly as sent, and the last flushed job
// for the preview. It writes no files and has no failure of its own.
class RawTessarinePrinterBackend : public TessarinePrinterBackend {
  public:
    using Now = std::function<TimePoint()>;

    // `now` gives the flush time; the system clock when not given.
    explicit RawTessarinePrinterBackend(Now now = {});

    std::string name() const override { return "Raw Memory Printer"; }
    std::string state() const override;
    std::int64_t bytesReceived() const override { return bytesReceived_; }
    std::int64_t pendingBytes() const override { return static_cast<std::int64_t>(buffer_.size()); }
    std::int64_t flushedJobs() const override { return flushedJobs_; }
    std::optional<TimePoint> lastFlushedAt() const override { return lastFlushedAt_; }
    std::optional<std::string> lastOutputURL() const override { return lastOutputURL_; }
    std::string previewText() const override;
    std::uint64_t previewRevision() const override { return previewRevision_; }
    std::optional<std::string> lastError() const override { return lastError_; }

    void write(ByteView bytes) override;
    std::optional<Bytes> flush() override;
    void reset() override;

    // At most this many leading bytes of a job are shown in the preview.
    static constexpr std::size_t previewLimit = 4096;

  private:
    Now now_;
    Bytes buffer_;
    // The previews of the job being received and of the last flushed job, kept as bytes arrive: a
    // job's preview stops changing once it holds previewLimit bytes.
    std::string preview_;
    std::string lastJobPreview_;
    std::uint64_t previewRevision_ = 0;
    std::int64_t bytesReceived_ = 0;
    std::int64_t flushedJobs_ = 0;
    std::optional<TimePoint> lastFlushedAt_;
    std::optional<std::string> lastOutputURL_;
    std::optional<std::string> lastError_;
};
