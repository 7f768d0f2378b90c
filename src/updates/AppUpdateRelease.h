#pragma once

#include <QJsonObject>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// A release of the program as the update host describes it. The address fields are kept as the
// text the server wrote, so the trust rules see the scheme and host exactly as sent.
struct AppUpdateRelease {
    QString version;
    std::int64_t build = 0;
    QString minimumMacos; // lowest system version that runs the release (see AppUpdatePlatform.h)
    QString dmgURL;       // the release's download on the update host
    QString sha256;
    std::int64_t sizeBytes = 0;
    QString releaseNotesURL;

    // Throws AppUpdateDecodingError when a field is missing, mistyped or not an address.
    static AppUpdateRelease fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // Throws AppUpdateFailure(invalidResponse) when any rule of a release is broken for the
    // given product word on the given update host.
    void validate(const QString& product, const QString& updateHost) const;
    // Whether this release is newer than the running version text and build.
    bool newer(const QString& runningVersion, std::int64_t runningBuild) const;
    // Whether a system of the given (major, minor, patch) version can run this release.
    bool supports(const std::array<int, 3>& systemVersion) const;

    // An https address on exactly the update host, with no port, user, query, fragment, escape
    // or ".." component.
    static bool trustedURL(const QString& url, const QString& updateHost);
    // Two or three dot-separated parts below 1000, at most 24 characters; patch 0 when absent.
    static std::optional<std::array<int, 3>> minimumOS(const QString& text);

    friend bool operator==(const AppUpdateRelease&, const AppUpdateRelease&) = default;
};
