#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The MIDI status the host publishes for display. The defaults are the status of a new host
// before its first refresh.
struct TessarineMIDIStatus {
    std::string state = "Idle";
    std::string backendName = "Unavailable";
    std::string selectedOutputName = "None";
    bool isAvailable = false;
    std::int64_t bytesReceived = 0;
    std::int64_t fileBytesReceived = 0;
    std::optional<std::int64_t> expectedFileBytes;
    std::int64_t completedFileTracks = 0;
    std::optional<std::int64_t> expectedFileTracks;
    std::int64_t messagesSent = 0;
    std::optional<std::string> lastError;
    std::vector<std::string> statusLines;

    bool operator==(const TessarineMIDIStatus&) const = default;
};
