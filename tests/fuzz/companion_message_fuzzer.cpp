// Fuzz target: the decoders of the companion link's messages, as the server reads the calls of a
// local peer (sendDisk, transferStatus, cancelTransfer) and the client reads the companion's
// answers (destinations, capabilities, library responses with their snapshot's catalog reduced
// to the drives' disks).
//
// The first byte of an input chooses the message (CompanionMessages.h); the rest is its payload.
// Checked for every input:
// - no crash, sanitizer report, hang or unbounded allocation;
// - a decoder refuses only with its DecodingError (any other exception is a finding);
// - a record that decoded survives encoding and decoding again unchanged;
// - reducing a catalog to its disks a second time changes nothing.

#include "CompanionMessages.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto message =
        static_cast<fuzzsupport::CompanionMessage>(data[0] % fuzzsupport::companionMessageCount);
    const QByteArray payload(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    fuzzsupport::decodeCompanionMessage(message, payload);
    return 0;
}
