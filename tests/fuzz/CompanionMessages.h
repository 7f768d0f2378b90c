#pragma once

// The companion link's message decoders as the fuzz targets reach them: each record's decoder on
// the payload bytes of its message, and on success the record encoded again, which must decode to
// an equal record. A decoder may refuse its input only with CompanionTransport::DecodingError;
// any other exception escapes to libFuzzer as a finding.

#include <QByteArray>
#include <cstddef>
#include <string>

namespace fuzzsupport {

enum class CompanionMessage {
    destinations,    // the server's answer to "destinations", read by the companion's side
    sendDisk,        // the payload of "sendDisk", read by the server
    transferID,      // the payload of "transferStatus" and "cancelTransfer", read by the server
    receipt,         // the server's answer to the three transfer calls
    capabilities,    // the client's reading of the answer to "capabilities"
    libraryRequest,  // a "library" request
    libraryResponse, // the client's reading of the answer to "library"
    diskList,        // a snapshot's catalog reduced to the disks the drives can take
};
inline constexpr std::size_t companionMessageCount = 8;

// Decodes the payload as the given message, checks its round trip, and aborts when one breaks.
void decodeCompanionMessage(CompanionMessage message, const QByteArray& payload);

// The message that a request of this method carries, if the server reads one; the answers are
// tried too, as the client reads them. Unknown methods are ignored.
void decodeCompanionCall(const std::string& method, const QByteArray& payload);

} // namespace fuzzsupport
