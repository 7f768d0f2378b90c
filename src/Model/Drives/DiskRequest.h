#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One decoded disk frame: the drive byte and 24-bit sector number as the guest sent them, and the
// drive and sector to serve. With the HDB-DOS mapping one large address space is cut into disks of
// 630 sectors, whatever drive byte the guest sent; addresses from 161,280 up reach no drive.
struct DiskRequest {
    static constexpr std::int64_t hdbDOSSectorsPerDrive = 630;
    static constexpr std::int64_t hdbDOSAddressLimit = 256 * hdbDOSSectorsPerDrive;

    std::uint8_t wireDrive = 0;
    std::int64_t wireLSN = 0;
    std::optional<std::uint8_t> drive;
    std::int64_t sector = 0;
    bool usesHDBDOSMapping = false;

    // Decodes bytes 1 to 4 of a disk frame (drive, sector high, middle, low).
    static DiskRequest decode(std::uint8_t driveByte, std::uint8_t high, std::uint8_t middle,
                              std::uint8_t low, bool hdbDOSMapping);

    // The form used in log lines, e.g. "drive=0, lsn=0x2bc, mapped=TS1:0x46".
    std::string description() const;
};
