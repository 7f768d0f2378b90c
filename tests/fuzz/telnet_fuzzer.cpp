// Fuzz target: the telnet decoder of the TCP bridges (TelnetCodec) on arbitrary peer bytes.
//
// An input is read like a guest session (GuestSession.h): the peer's bytes cut into receives at
// the points the schedule names. Checked for every input:
// - decoding never makes more payload than it received, and the refusals a connection sends are
//   bounded (each option at most once per kind, so at most 2 x 256 three-byte replies);
// - the result does not depend on where the stream was cut: payload and replies equal those of
//   the whole stream decoded at once by a new codec;
// - the payload bytes without CR survive encoding and decoding unchanged, with no reply.

#include "GuestSession.h"
#include "Model/VirtualSerial/TelnetCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void violated(const char* what) {
    std::fprintf(stderr, "telnet invariant violated: %s\n", what);
    std::abort();
}

void check(bool condition, const char* what) {
    if (!condition)
        violated(what);
}

constexpr std::size_t kMostReplyBytes = 2 * 256 * 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TelnetCodec pieces;
    Bytes stream;
    Bytes payload;
    Bytes replies;
    fuzzsupport::GuestSessionReader reader(data, size);
    while (!reader.done()) {
        std::uint8_t step = 0;
        const Bytes received = reader.next(step);
        stream.insert(stream.end(), received.begin(), received.end());
        const TelnetCodec::Decoded decoded = pieces.decode(received);
        check(decoded.payload.size() <= received.size(), "more payload than received");
        payload.insert(payload.end(), decoded.payload.begin(), decoded.payload.end());
        replies.insert(replies.end(), decoded.replies.begin(), decoded.replies.end());
        check(replies.size() <= kMostReplyBytes, "more refusals than options");
    }

    TelnetCodec whole;
    const TelnetCodec::Decoded once = whole.decode(stream);
    check(once.payload == payload, "payload depends on where the stream was cut");
    check(once.replies == replies, "replies depend on where the stream was cut");

    Bytes plain;
    std::copy_if(payload.begin(), payload.end(), std::back_inserter(plain),
                 [](std::uint8_t b) { return b != '\r'; });
    TelnetCodec roundTrip;
    const TelnetCodec::Decoded back = roundTrip.decode(TelnetCodec::encode(plain));
    check(back.payload == plain, "encoded bytes do not decode to themselves");
    check(back.replies.empty(), "encoded bytes made a reply");
    return 0;
}
