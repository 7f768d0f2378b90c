/*
 * Turns a library answer into a JSON object and back. Nested records go through toJSON and
 * fromJSON, while plain values are handled by the shared putOptional and ObjectReader helpers. The
 * two methods must use the same keys and the same notion of an absent field, so a new field has to
 * be added to both.
 */
#include "Companion/CompanionLibraryResponse.h"

#include "Companion/CompanionRecordsJSON.h"

using namespace CompanionJSON;

QByteArray CompanionLibraryResponse::encode() const {
    json object = json::object();
    if (snapshot)
        object["snapshot"] = toJSON(*snapshot);
    if (progress)
        object["progress"] = toJSON(*progress);
    if (receipt)
        object["receipt"] = toJSON(*receipt);
    // A present but empty list is written as an empty array, while an absent list gets no key.
    if (disks) {
        json array = json::array();
        for (const auto& disk : *disks)
            array.push_back(toJSON(disk));
        object["disks"] = array;
    }
    putOptional(object, "exportedDiskURL", exportedDiskURL);
    putOptional(object, "assetData", assetData);
    putOptional(object, "assetFileURL", assetFileURL);
    // Written even when false, because decode requires this key.
    object["isInstalling"] = isInstalling;
    putOptional(object, "errorMessage", errorMessage);
    if (catalogRevision)
        object["catalogRevision"] = toJSON(*catalogRevision);
    if (catalogFailure)
        object["catalogFailure"] = CompanionCatalogFailure::rawValue(*catalogFailure);
    return QByteArray::fromStdString(dump(object));
}

CompanionLibraryResponse CompanionLibraryResponse::decode(const QByteArray& payload) {
    json document = parse(std::string_view(payload.constData(), payload.size()));
    ObjectReader reader(document, "CompanionLibraryResponse");
    CompanionLibraryResponse response;
    // A null pointer means that the field is absent, and the member then keeps its empty optional.
    if (const json* value = reader.optionalValue("snapshot"))
        response.snapshot = fromJSON<CompanionLibrarySnapshot>(*value);
    if (const json* value = reader.optionalValue("progress")) {
        response.progress = fromJSON<SoftwareLibraryInstallProgress>(*value);
    }
    if (const json* value = reader.optionalValue("receipt")) {
        response.receipt = fromJSON<SoftwareLibraryInstallationReceipt>(*value);
    }
    if (const json* value = reader.optionalValue("disks")) {
        if (!value->is_array())
            reader.fail("disks", "expected an array");
        // Creates the list before the loop, so an empty array decodes to a present, empty list and
        // not to an absent one.
        response.disks.emplace();
        for (const json& disk : *value)
            response.disks->push_back(fromJSON<CompanionLibraryDisk>(disk));
    }
    response.exportedDiskURL = reader.optionalUrl("exportedDiskURL");
    response.assetData = reader.optionalBytes("assetData");
    response.assetFileURL = reader.optionalUrl("assetFileURL");
    response.isInstalling = reader.boolean("isInstalling");
    response.errorMessage = reader.optionalString("errorMessage");
    if (const json* value = reader.optionalValue("catalogRevision")) {
        response.catalogRevision = fromJSON<CompanionCatalogRevision>(*value);
    }
    // An unknown failure name makes the whole answer fail to decode, so it cannot pass for an
    // answer without a failure.
    if (auto raw = reader.optionalString("catalogFailure")) {
        response.catalogFailure = CompanionCatalogFailure::fromRawValue(*raw);
        if (!response.catalogFailure)
            reader.fail("catalogFailure", "unknown failure");
    }
    return response;
}
