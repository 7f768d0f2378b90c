/*
 * Collects printer bytes in a buffer, builds a printable preview beside it, and hands the whole
 * buffer over as one job on flush. Whether the buffer is empty decides which preview is shown, so
 * it also serves as the state of the printer. The revision moves whenever the shown text may
 * change, which lets a reader skip copying a text it already has.
 */
#include "Model/Printer/RawTessarinePrinterBackend.h"

#include <algorithm>
#include <utility>

RawTessarinePrinterBackend::RawTessarinePrinterBackend(Now now) : now_(std::move(now)) {
    if (!now_) {
        now_ = [] { return std::chrono::system_clock::now(); };
    }
}

std::string RawTessarinePrinterBackend::state() const {
    return buffer_.empty() ? "Idle" : "Receiving";
}

std::string RawTessarinePrinterBackend::previewText() const {
    // After a flush the preview keeps showing the last job until new bytes arrive.
    return buffer_.empty() ? lastJobPreview_ : preview_;
}

void RawTessarinePrinterBackend::write(ByteView bytes) {
    bytesReceived_ += static_cast<std::int64_t>(bytes.size());
    // Must be tested before the insert: an empty buffer here means that the shown text switches
    // from the last job to this one.
    if (!bytes.empty() && (buffer_.empty() || preview_.size() < previewLimit)) {
        ++previewRevision_; // the preview turns to this job, or grows
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    for (std::size_t i = 0; i < bytes.size() && preview_.size() < previewLimit; ++i) {
        std::uint8_t byte = bytes[i];
        // Each byte gives exactly one character, so 0x41 0x00 0x42 shows as "A.B".
        bool keep = byte == 0x09 || byte == 0x0A || byte == 0x0D || (byte >= 0x20 && byte <= 0x7E);
        preview_.push_back(keep ? static_cast<char>(byte) : '.');
    }
    lastError_.reset();
}

std::optional<Bytes> RawTessarinePrinterBackend::flush() {
    // Set before the empty check, so a flush with nothing pending still records its time but
    // counts no job.
    lastFlushedAt_ = now_();
    if (buffer_.empty()) {
        return std::nullopt;
    }
    flushedJobs_ += 1;
    ++previewRevision_;
    lastJobPreview_ = std::exchange(preview_, std::string());
    Bytes job = std::exchange(buffer_, Bytes());
    lastError_.reset();
    return job;
}

void RawTessarinePrinterBackend::reset() {
    buffer_ = Bytes();
    // Counts on instead of restarting at zero, or a reader could take a later text for one it had
    // already read.
    ++previewRevision_;
    preview_.clear();
    lastJobPreview_.clear();
    bytesReceived_ = 0;
    flushedJobs_ = 0;
    lastFlushedAt_.reset();
    lastOutputURL_.reset();
    lastError_.reset();
}
