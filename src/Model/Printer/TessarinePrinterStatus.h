#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// The printer status the host publishes for display. The defaults equal the status of a new raw
// printer backend.
struct TessarinePrinterStatus {
    std::string state = "Idle";
    std::string backendName = "Raw Memory Printer";
    std::int64_t bytesReceived = 0;
    std::int64_t pendingBytes = 0;
    std::int64_t flushedJobs = 0;
    std::optional<std::chrono::system_clock::time_point> lastFlushedAt;
    std::optional<std::string> lastOutputPath;
    std::optional<std::string> lastPrintedTo;
    std::string previewText;
    std::optional<std::string> lastError;

    bool operator==(const TessarinePrinterStatus&) const = default;
};
