/*
 * Packs one call and its answer as JSON text, each carrying a version and an id. Decoding copies
 * the version without comparing it and lets a response lack payload, error or both, so judging
 * these is left to the caller.
 */
#include "Companion/CompanionEnvelope.h"

#include "Companion/CompanionJSONCoding.h"

namespace CompanionTransport {

using namespace CompanionJSON;

std::string Request::encode() const {
    json object = json::object();
    object["version"] = version;
    object["id"] = uuidJSON(id);
    object["method"] = method;
    // A JSON string can't hold arbitrary bytes, so the payload travels as base64, which decode has
    // to undo through reader.bytes.
    object["payload"] = base64(payload);
    return dump(object);
}

Request Request::decode(const std::string& body) {
    json document = parse(body);
    ObjectReader reader(document, "Request");
    Request request;
    request.version = reader.integer("version");
    request.id = reader.uuid("id");
    request.method = reader.string("method");
    request.payload = reader.bytes("payload");
    return request;
}

std::string Response::encode() const {
    json object = json::object();
    object["version"] = version;
    object["id"] = uuidJSON(id);
    putOptional(object, "payload", payload);
    putOptional(object, "error", error);
    return dump(object);
}

Response Response::decode(const std::string& body) {
    json document = parse(body);
    ObjectReader reader(document, "Response");
    Response response;
    response.version = reader.integer("version");
    response.id = reader.uuid("id");
    response.payload = reader.optionalBytes("payload");
    response.error = reader.optionalString("error");
    return response;
}

} // namespace CompanionTransport
