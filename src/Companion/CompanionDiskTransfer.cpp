/*
 * Turns the disk transfer records into JSON payloads and back. Each encoder builds a JSON value
 * and ends in bytesOf; the decoders parse the payload once and read typed fields through an
 * ObjectReader, except for the destination list and the transfer id, whose outermost value isn't
 * an object. Nested records have their own converters in the JSON namespace, which the list
 * functions call per element. A key must be spelled the same in the writing and the reading
 * function, since nothing else ties the two together.
 */
#include "Companion/CompanionDiskTransfer.h"

#include "Companion/CompanionFailure.h"
#include "Companion/CompanionRecordsJSON.h"

namespace CompanionDiskTransfer {

using namespace CompanionJSON;

namespace {
QByteArray bytesOf(const json& value) {
    return QByteArray::fromStdString(dump(value));
}
json parsed(const QByteArray& payload) {
    return parse(std::string_view(payload.constData(), payload.size()));
}
} // namespace

} // namespace CompanionDiskTransfer

namespace CompanionJSON {

json toJSON(const CompanionDiskTransfer::Slot& record) {
    json object = json::object();
    object["number"] = record.number;
    putOptional(object, "name", record.name);
    object["editing"] = record.editing;
    putOptional(object, "mediaID", record.mediaID);
    return object;
}

template <> CompanionDiskTransfer::Slot fromJSON(const json& value) {
    ObjectReader reader(value, "Slot");
    // The values fill the record by position, so their order must follow the member order in Slot.
    return {reader.integer("number"), reader.optionalString("name"), reader.boolean("editing"),
            reader.optionalUuid("mediaID")};
}

json toJSON(const CompanionDiskTransfer::Destination& record) {
    // Starts as an array rather than a default JSON null, so a destination without drives still
    // gives the list that the decoder demands.
    json slotArray = json::array();
    for (const CompanionDiskTransfer::Slot& slot : record.driveSlots)
        slotArray.push_back(toJSON(slot));
    return {{"id", uuidJSON(record.id)},
            {"name", record.name},
            {"permissionGranted", record.permissionGranted},
            {"slots", slotArray}};
}

template <> CompanionDiskTransfer::Destination fromJSON(const json& value) {
    ObjectReader reader(value, "Destination");
    CompanionDiskTransfer::Destination destination{
        reader.uuid("id"), reader.string("name"), reader.boolean("permissionGranted"), {}};
    const json& slotArray = reader.value("slots");
    if (!slotArray.is_array())
        reader.fail("slots", "expected an array");
    for (const json& slot : slotArray)
        destination.driveSlots.push_back(fromJSON<CompanionDiskTransfer::Slot>(slot));
    return destination;
}

} // namespace CompanionJSON

namespace CompanionDiskTransfer {

QByteArray Request::encode() const {
    json object = {
        {"destination", uuidJSON(destination)}, {"drive", drive}, {"name", name}, {"bytes", base64(bytes)}};
    putOptional(object, "expectedDiskName", expectedDiskName);
    putOptional(object, "expectedMediaID", expectedMediaID);
    return bytesOf(object);
}

Request Request::decode(const QByteArray& payload) {
    json document = parsed(payload);
    ObjectReader reader(document, "Request");
    // Filled by position too; the two optional expectations come last, as in the struct.
    return {reader.uuid("destination"),
            reader.integer("drive"),
            reader.string("name"),
            reader.bytes("bytes"),
            reader.optionalString("expectedDiskName"),
            reader.optionalUuid("expectedMediaID")};
}

const char* rawValue(Receipt::Status status) {
    // There is no default case, so a compiler can warn when a new status lacks its word; the last
    // return serves values outside the enumeration. The words must match those that
    // Receipt::decode compares.
    switch (status) {
    case Receipt::Status::waitingForPermission:
        return "waitingForPermission";
    case Receipt::Status::received:
        return "received";
    case Receipt::Status::denied:
        return "denied";
    }
    return "";
}

QByteArray Receipt::encode() const {
    return bytesOf({{"id", uuidJSON(id)}, {"status", rawValue(status)}, {"message", message}});
}

Receipt Receipt::decode(const QByteArray& payload) {
    json document = parsed(payload);
    ObjectReader reader(document, "Receipt");
    Receipt receipt;
    receipt.id = reader.uuid("id");
    std::string status = reader.string("status");
    // The comparison is exact, so "Received" counts as unknown; it is reported instead of letting
    // the member's default, waitingForPermission, stand for it.
    if (status == "waitingForPermission") {
        receipt.status = Status::waitingForPermission;
    } else if (status == "received") {
        receipt.status = Status::received;
    } else if (status == "denied") {
        receipt.status = Status::denied;
    } else {
        reader.fail("status", "unknown status");
    }
    receipt.message = reader.string("message");
    return receipt;
}

QByteArray encodeDestinations(const std::vector<Destination>& destinations) {
    json array = json::array();
    for (const Destination& destination : destinations)
        array.push_back(toJSON(destination));
    return bytesOf(array);
}

std::vector<Destination> decodeDestinations(const QByteArray& payload) {
    json document = parsed(payload);
    // An object would parse well too, and the loop below would walk its values, so the type is
    // checked first.
    if (!document.is_array())
        throw CompanionTransport::DecodingError("destinations: expected an array");
    std::vector<Destination> destinations;
    for (const json& value : document)
        destinations.push_back(fromJSON<Destination>(value));
    return destinations;
}

QByteArray encodeTransferID(const common::Uuid& id) {
    return bytesOf(uuidJSON(id));
}

// The payload is a quoted JSON string, not raw UUID text, so it goes through the parser first.
common::Uuid decodeTransferID(const QByteArray& payload) {
    return uuidValue(parsed(payload), "transfer id");
}

} // namespace CompanionDiskTransfer
