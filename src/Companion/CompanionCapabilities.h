#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

// The companion's answer to "capabilities" (its request payload is empty).
struct CompanionCapabilities {
    std::int64_t protocolVersion = 1;
    std::string productVersion;
    bool diskEditor = false;
    bool diskLibrary = false;
    std::optional<std::int64_t> libraryRevisionVersion;

    QByteArray encode() const;
    // Throws CompanionTransport::DecodingError.
    static CompanionCapabilities decode(const QByteArray& payload);
};
