/*
 * Resolves the address bytes of a disk frame to a drive and sector, keeping the values as sent
 * beside the result so that the log text can show both.
 */
#include "Model/Drives/DiskRequest.h"

#include <cstdio>

namespace {

std::string lowerHex(std::int64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

DiskRequest DiskRequest::decode(std::uint8_t driveByte, std::uint8_t high, std::uint8_t middle,
                                std::uint8_t low, bool hdbDOSMapping) {
    DiskRequest request;
    request.wireDrive = driveByte;
    request.wireLSN = std::int64_t(high) * 65536 + std::int64_t(middle) * 256 + low;
    request.usesHDBDOSMapping = hdbDOSMapping;
    if (!hdbDOSMapping) {
        request.drive = driveByte;
        request.sector = request.wireLSN;
    } else {
        // The limit keeps the quotient within a byte: 161279 / 630 is 255. LSN 700 gives drive 1,
        // sector 70; from 161280 up, drive stays empty.
        if (request.wireLSN < hdbDOSAddressLimit) {
            request.drive = static_cast<std::uint8_t>(request.wireLSN / hdbDOSSectorsPerDrive);
        }
        // Set even when no drive is reached (161280 gives 0), so drive must be checked before
        // sector is used.
        request.sector = request.wireLSN % hdbDOSSectorsPerDrive;
    }
    return request;
}

std::string DiskRequest::description() const {
    std::string text = "drive=" + std::to_string(wireDrive) + ", lsn=0x" + lowerHex(wireLSN);
    if (usesHDBDOSMapping) {
        if (drive) {
            text += ", mapped=TS" + std::to_string(*drive) + ":0x" + lowerHex(sector);
        } else {
            text += ", outside HDB-DOS disk range";
        }
    }
    return text;
}
