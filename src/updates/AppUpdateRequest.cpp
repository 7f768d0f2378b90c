/*
 * Makes request identifiers and writes the request record as JSON, adding the optional fields only
 * when they are set.
 */
#include "updates/AppUpdateRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

QString AppUpdateRequest::freshRequestID() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

QByteArray AppUpdateRequest::toJson() const {
    // QJsonObject keeps its keys sorted, so the order of insertion does not show in the bytes
    // sent.
    QJsonObject object{{QStringLiteral("schema_version"), static_cast<qint64>(schemaVersion)},
                       {QStringLiteral("request_id"), requestID},
                       {QStringLiteral("product"), product},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("build"), static_cast<qint64>(build)}};
    if (statistics) {
        object.insert(QStringLiteral("statistics"), statistics->toJson());
    }
    // Each optional is tested on its own; the caller has to set the event and its release fields
    // together.
    if (event) {
        object.insert(QStringLiteral("event"), *event);
    }
    if (releaseVersion) {
        object.insert(QStringLiteral("release_version"), *releaseVersion);
    }
    if (releaseBuild) {
        object.insert(QStringLiteral("release_build"), static_cast<qint64>(*releaseBuild));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
