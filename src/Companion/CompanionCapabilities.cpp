/*
 * Converts the capabilities answer to JSON bytes and back. Both directions spell the keys out
 * separately, so a key renamed in one must be renamed in the other.
 */
#include "Companion/CompanionCapabilities.h"

#include "Companion/CompanionJSONCoding.h"

using namespace CompanionJSON;

QByteArray CompanionCapabilities::encode() const {
    json object = json::object();
    object["protocolVersion"] = protocolVersion;
    object["productVersion"] = productVersion;
    object["diskEditor"] = diskEditor;
    object["diskLibrary"] = diskLibrary;
    putOptional(object, "libraryRevisionVersion", libraryRevisionVersion);
    return QByteArray::fromStdString(dump(object));
}

CompanionCapabilities CompanionCapabilities::decode(const QByteArray& payload) {
    json document = parse(payload.toStdString());
    ObjectReader reader(document, "CompanionCapabilities");
    CompanionCapabilities capabilities;
    // Replaces the struct's default of 1 with the sender's value.
    capabilities.protocolVersion = reader.integer("protocolVersion");
    capabilities.productVersion = reader.string("productVersion");
    capabilities.diskEditor = reader.boolean("diskEditor");
    capabilities.diskLibrary = reader.boolean("diskLibrary");
    // The one field read as optional, matching putOptional in encode(); the four above are read as
    // required.
    capabilities.libraryRevisionVersion = reader.optionalInteger("libraryRevisionVersion");
    return capabilities;
}
