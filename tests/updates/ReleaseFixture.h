/*
 * Builds matching update data: a release, a request and the JSON answer that joins them. The
 * answer takes its id from the request, so it can be validated against that request.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>

#include "updates/AppUpdateRelease.h"
#include "updates/AppUpdateRequest.h"

// A release and request that pass every rule, for tests to change one field at a time.
namespace release_fixture {
inline const QString host = QStringLiteral("updates.example.test");

inline AppUpdateRelease goodRelease() {
    AppUpdateRelease release;
    release.version = QStringLiteral("3.9.0");
    release.build = 31;
    release.minimumMacos = QStringLiteral("5.10");
    // The folder repeats version and build, here "3.9.0-31". A test that changes either and then
    // validates must change this address too.
    release.dmgURL =
        QStringLiteral("https://updates.example.test/dl/software/Tessarine/3.9.0-31/Tessarine-3.9.0.dmg");
    release.sha256 = QString(64, u'a');
    release.sizeBytes = 48'000'000;
    release.releaseNotesURL = QStringLiteral("https://updates.example.test/downloads/");
    return release;
}

// The id is the same on every call, and the default version is older than goodRelease().
inline AppUpdateRequest checkRequest(QString version = QStringLiteral("3.8.0"), std::int64_t build = 25) {
    AppUpdateRequest request;
    request.requestID = QStringLiteral("0b7c6e1e-7a53-4c51-9d4c-6a0e4cf0a0d1");
    request.product = QStringLiteral("tessarine");
    request.version = std::move(version);
    request.build = build;
    return request;
}

// The result is written as given, so a test can build an answer that contradicts its release.
inline QByteArray responseBody(const AppUpdateRequest& request, const QString& result,
                               const AppUpdateRelease& release = goodRelease()) {
    QJsonObject object{{"schema_version", 1},
                       {"request_id", request.requestID},
                       {"result", result},
                       {"release", release.toJson()}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace release_fixture
