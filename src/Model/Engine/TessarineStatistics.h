#pragma once

#include <cstdint>
#include <optional>

// Counters and last values of the protocol. A new record is all zeros, with no status request.
struct TessarineStatistics {
    std::uint8_t lastOpCode = 0;
    std::uint8_t lastDriveNumber = 0;
    std::int64_t lastLSN = 0;
    std::int64_t readCount = 0;
    std::int64_t writeCount = 0;
    std::int64_t reReadCount = 0;
    std::int64_t reWriteCount = 0;
    // Status codes of the last GETSTAT and SETSTAT; empty until the guest sends one, since code 0
    // (SS.Opt) is a real request and cannot stand for "none yet".
    std::optional<std::uint8_t> lastGetStat = std::nullopt;
    std::optional<std::uint8_t> lastSetStat = std::nullopt;
    // The checksum of the last sector sent or received: OP_READ and OP_READEX keep the checksum of
    // the sector the host sent, the writes the checksum of the sector as the host received it.
    std::uint16_t lastCheckSum = 0;
    // Status of the last disk request that failed (0 while none has).
    std::uint8_t lastError = 0;
    // The drive whose request got `lastError`, and whether that error still stands: it stops
    // standing once that drive answers a read or write with success again.
    std::uint8_t lastErrorDrive = 0;
    bool lastErrorStands = false;
    std::int64_t percentReadsOK = 0;
    std::int64_t percentWritesOK = 0;

    bool operator==(const TessarineStatistics&) const = default;
};
