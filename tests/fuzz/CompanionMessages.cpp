/*
 * Runs a payload through the decoder of one companion message kind and compares what came out with
 * the result of encoding and decoding it again. Control enters through `decodeCompanionMessage`,
 * which calls the switch in `decode` and takes a `CompanionTransport::DecodingError` as an
 * ordinary refusal. A broken invariant ends the process instead, so a fuzzer records it as a
 * crash. `decodeCompanionCall` sits on top and picks the message kinds that belong to a method
 * name. No state is kept between calls.
 */
#include "CompanionMessages.h"

#include "Companion/CompanionCapabilities.h"
#include "Companion/CompanionDiskTransfer.h"
#include "Companion/CompanionFailure.h"
#include "Companion/CompanionJSON.h"
#include "Companion/CompanionLibraryRequest.h"
#include "Companion/CompanionLibraryResponse.h"
#include "library/LibraryDecodingError.h"
#include "library/SoftwareLibraryCatalog.h"
#include "library/SoftwareLibraryCatalogFailure.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

namespace {

// Aborts and does not throw, so none of the catch clauses below can mistake a broken invariant for
// a refusal.
[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "companion message invariant violated: %s\n", what);
    std::abort();
}

// A record that decoded is encoded again; the encoding must decode to an equal record.
template <typename Record> void roundTrip(const Record& record, const char* what) {
    // Records are compared, not bytes: the input may spell a value differently from our own
    // encoder. Only `==` is required of the record type.
    if (!(Record::decode(record.encode()) == record)) {
        violated(what);
    }
}

void decode(CompanionMessage message, const QByteArray& payload) {
    using namespace CompanionDiskTransfer;
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new message kind.
    switch (message) {
    case CompanionMessage::destinations: {
        const auto list = decodeDestinations(payload);
        if (decodeDestinations(encodeDestinations(list)) != list) {
            violated("destinations do not survive encoding");
        }
        break;
    }
    case CompanionMessage::sendDisk:
        roundTrip(CompanionDiskTransfer::Request::decode(payload),
                  "a sendDisk request does not survive encoding");
        break;
    case CompanionMessage::transferID: {
        const common::Uuid id = decodeTransferID(payload);
        if (!(decodeTransferID(encodeTransferID(id)) == id)) {
            violated("a transfer id does not survive encoding");
        }
        break;
    }
    case CompanionMessage::receipt:
        roundTrip(Receipt::decode(payload), "a receipt does not survive encoding");
        break;
    case CompanionMessage::capabilities: {
        const auto capabilities = CompanionCapabilities::decode(payload);
        const auto again = CompanionCapabilities::decode(capabilities.encode());
        // The fields are compared one by one, so a field added to the capabilities is unchecked
        // until it is added here too.
        if (again.protocolVersion != capabilities.protocolVersion ||
            again.productVersion != capabilities.productVersion ||
            again.diskEditor != capabilities.diskEditor || again.diskLibrary != capabilities.diskLibrary ||
            again.libraryRevisionVersion != capabilities.libraryRevisionVersion) {
            violated("capabilities do not survive encoding");
        }
        break;
    }
    case CompanionMessage::libraryRequest:
        roundTrip(CompanionLibraryRequest::decode(payload), "a library request does not survive encoding");
        break;
    case CompanionMessage::libraryResponse: {
        const auto response = CompanionLibraryResponse::decode(payload);
        roundTrip(response, "a library response does not survive encoding");
        // A snapshot carries a whole catalog, which is written out as JSON and checked like a disk
        // list of its own. Going through the outer function keeps a refusal of the catalog from
        // unwinding this call.
        if (response.snapshot) {
            decodeCompanionMessage(CompanionMessage::diskList,
                                   QByteArray::fromStdString(response.snapshot->catalog.dump()));
        }
        break;
    }
    case CompanionMessage::diskList: {
        // Decoded once into the catalog records, as the library model reads a snapshot.
        const auto value = CompanionJSON::Value::parse(payload.toStdString());
        // The JSON is parsed before this block, so a parse error travels on to the caller. The two
        // catalog errors caught here count as refusals.
        try {
            const auto disks = library::SoftwareLibraryCatalog::decode(value).companionDisksOnly();
            // The reduction must be idempotent: a catalog that already holds only its disks has to
            // come back equal.
            if (!(disks.companionDisksOnly() == disks)) {
                violated("reducing a catalog to its disks twice changes it");
            }
        } catch (const library::LibraryDecodingError&) {
        } catch (const library::SoftwareLibraryCatalogFailure&) {
        }
        break;
    }
    }
}

} // namespace

// Catches a single exception type on purpose. Any other exception leaves this function and shows
// up as a finding.
void decodeCompanionMessage(CompanionMessage message, const QByteArray& payload) {
    try {
        decode(message, payload);
    } catch (const CompanionTransport::DecodingError&) {
        // A refusal: the one way a decoder may turn its input down.
    }
}

// The same bytes are tried as the method's request and, where one is listed, as its reply. A
// refusal is absorbed in the inner call, so the second attempt still runs. An unknown method
// decodes nothing.
void decodeCompanionCall(const std::string& method, const QByteArray& payload) {
    if (method == "destinations") {
        decodeCompanionMessage(CompanionMessage::destinations, payload);
    } else if (method == "sendDisk") {
        decodeCompanionMessage(CompanionMessage::sendDisk, payload);
        decodeCompanionMessage(CompanionMessage::receipt, payload);
    } else if (method == "transferStatus" || method == "cancelTransfer") {
        decodeCompanionMessage(CompanionMessage::transferID, payload);
        decodeCompanionMessage(CompanionMessage::receipt, payload);
    } else if (method == "capabilities") {
        decodeCompanionMessage(CompanionMessage::capabilities, payload);
    } else if (method == "library") {
        decodeCompanionMessage(CompanionMessage::libraryRequest, payload);
        decodeCompanionMessage(CompanionMessage::libraryResponse, payload);
    }
}

} // namespace fuzzsupport
