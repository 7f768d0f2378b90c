/*
 * Builds, encodes and decodes library requests as JSON objects. A sender starts from forOperation,
 * fills in the fields its operation needs, may set a token with expecting, and calls encode. A
 * receiver passes the bytes to decode, which reads the same keys back. Both directions share one
 * name table, so an operation is a word in the message and an enum value in memory.
 */
#include "Companion/CompanionLibraryRequest.h"

#include "Companion/CompanionJSONCoding.h"

#include <array>

using namespace CompanionJSON;

namespace {

// The order must match the Operation enum, since rawValue uses the enum value as an index and
// operationFromRawValue casts an index back. For example, "exportDisk" is at index 9, as
// Operation::exportDisk is. A new operation needs its name at the same place here and a larger
// array size.
constexpr std::array<const char*, 12> operationNames = {
    "snapshot",    "status",        "setFavorite",        "setPreferredRelease",
    "install",     "installStatus", "cancelInstallation", "removeInstallation",
    "diskMembers", "exportDisk",    "thumbnail",          "manual",
};

} // namespace

CompanionLibraryRequest::CompanionLibraryRequest(Operation operation)
    : operation(operation), requestID(common::Uuid::random()) {}

CompanionLibraryRequest CompanionLibraryRequest::forOperation(Operation operation) {
    CompanionLibraryRequest request(operation);
    request.ownedTitlesVersion = 1;
    request.ownedDiskSetsVersion = 1;
    request.personalTitlesVersion = 1;
    request.libraryRevisionVersion = 1;
    return request;
}

CompanionLibraryRequest CompanionLibraryRequest::expecting(std::optional<common::Uuid> token) const {
    // The copy keeps the request ID, so it still counts as the same request.
    CompanionLibraryRequest copy = *this;
    copy.expectedRevisionToken = token;
    return copy;
}

const char* CompanionLibraryRequest::rawValue(Operation operation) {
    return operationNames[static_cast<std::size_t>(operation)];
}

std::optional<CompanionLibraryRequest::Operation>
CompanionLibraryRequest::operationFromRawValue(const std::string& raw) {
    // The match is exact, including case; a name that is not in the table gives nullopt.
    for (std::size_t i = 0; i < operationNames.size(); ++i) {
        if (raw == operationNames[i])
            return static_cast<Operation>(i);
    }
    return std::nullopt;
}

QByteArray CompanionLibraryRequest::encode() const {
    // These two keys are always written, because decode requires both.
    json object = {{"operation", rawValue(operation)}, {"requestID", uuidJSON(requestID)}};
    putOptional(object, "releaseID", releaseID);
    putOptional(object, "titleID", titleID);
    putOptional(object, "memberPath", memberPath);
    putOptional(object, "assetID", assetID);
    putOptional(object, "enabled", enabled);
    putOptional(object, "ownedTitlesVersion", ownedTitlesVersion);
    putOptional(object, "ownedDiskSetsVersion", ownedDiskSetsVersion);
    putOptional(object, "personalTitlesVersion", personalTitlesVersion);
    putOptional(object, "libraryRevisionVersion", libraryRevisionVersion);
    putOptional(object, "expectedRevisionToken", expectedRevisionToken);
    return QByteArray::fromStdString(dump(object));
}

CompanionLibraryRequest CompanionLibraryRequest::decode(const QByteArray& payload) {
    json document = parse(std::string_view(payload.constData(), payload.size()));
    ObjectReader reader(document, "CompanionLibraryRequest");
    auto operation = operationFromRawValue(reader.string("operation"));
    // The operation is read first because the constructor needs it, and fail must not return here,
    // since the next statement dereferences the optional.
    if (!operation)
        reader.fail("operation", "unknown operation");
    CompanionLibraryRequest request(*operation);
    // Replaces the random ID that the constructor just made, so the decoded request carries the
    // sender's ID.
    request.requestID = reader.uuid("requestID");
    request.releaseID = reader.optionalString("releaseID");
    request.titleID = reader.optionalString("titleID");
    request.memberPath = reader.optionalString("memberPath");
    request.assetID = reader.optionalString("assetID");
    request.enabled = reader.optionalBoolean("enabled");
    request.ownedTitlesVersion = reader.optionalInteger("ownedTitlesVersion");
    request.ownedDiskSetsVersion = reader.optionalInteger("ownedDiskSetsVersion");
    request.personalTitlesVersion = reader.optionalInteger("personalTitlesVersion");
    request.libraryRevisionVersion = reader.optionalInteger("libraryRevisionVersion");
    request.expectedRevisionToken = reader.optionalUuid("expectedRevisionToken");
    return request;
}
