#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Which program is running, as the update service names it: the product word sent to the
// update host, the name used in texts, and the version and build.
struct AppUpdateIdentity {
    // The application identifier of this program; any other identifier is the companion application.
    static constexpr const char* ownIdentifier = "com.quenbury.yarrowplus.tessarine";

    QString identifier;
    QString product;
    QString name;
    QString version;
    std::int64_t build = 1;

    // From the program's identifier, version text and build text as it states them: version
    // "0.0.0" when there is none, build 1 when there is none or it is not a decimal integer.
    static AppUpdateIdentity from(const std::optional<QString>& identifier,
                                  const std::optional<QString>& version, const std::optional<QString>& build);
};
