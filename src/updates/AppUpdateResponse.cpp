/*
 * Decodes the answer to a check and holds it against the request that was sent. fromJson settles
 * presence and types; validate must follow before the answer is relied on.
 */
#include "updates/AppUpdateResponse.h"

#include "updates/AppUpdateError.h"
#include "updates/AppUpdateJSONFields.h"

AppUpdateResponse AppUpdateResponse::fromJson(const QByteArray& bytes) {
    using namespace updates::json;
    const QJsonObject object = documentObject(bytes);
    AppUpdateResponse response;
    response.schemaVersion = requiredInteger(object, "schema_version");
    response.requestID = requiredString(object, "request_id");
    response.result = requiredString(object, "result");
    // The release is required whatever the result says.
    response.release = AppUpdateRelease::fromJson(requiredObject(object, "release"));
    return response;
}

void AppUpdateResponse::validate(const AppUpdateRequest& request, const QString& updateHost) const {
    const auto refuse = [] { throw AppUpdateFailure(AppUpdateError::invalidResponse); };
    if (schemaVersion != 1 || requestID != request.requestID) {
        refuse();
    }
    const bool claimsUpdate = result == QLatin1String(updateAvailable);
    if (!claimsUpdate && result != QLatin1String(current)) {
        refuse();
    }
    release.validate(request.product, updateHost);
    // Claim and comparison must agree: an update that is not newer is refused, and so is "current"
    // with a newer release.
    if (release.newer(request.version, request.build) != claimsUpdate) {
        refuse();
    }
}
