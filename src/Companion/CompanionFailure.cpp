/*
 * Pairs failure kinds with the sentences shown to the user and packs both into the exceptions the
 * companion code throws. Failure looks its sentence up when it is built, so what() only hands out
 * stored text. DecodingError shows one general sentence and keeps the technical detail apart.
 */
#include "Companion/CompanionFailure.h"

#include <system_error>

namespace CompanionTransport {

std::string Failure::text(FailureKind kind) {
    switch (kind) {
    case FailureKind::remote:
        return {};
    case FailureKind::unavailable:
        return "Yarrow Rozo's companion service is not available.";
    case FailureKind::busy:
        return "Another Yarrow Rozo companion service is already running.";
    case FailureKind::untrustedPeer:
        return "The companion application's identity could not be verified.";
    case FailureKind::unsafeEndpoint:
        return "The companion service location is not private or has changed.";
    case FailureKind::unsupportedVersion:
        return "These application versions do not support the same companion protocol.";
    case FailureKind::malformedFrame:
        return "The companion service returned an invalid response.";
    case FailureKind::tooLarge:
        return "The companion request or response exceeds the supported size.";
    case FailureKind::timedOut:
        return "The companion operation timed out.";
    case FailureKind::startupTimedOut:
        return "Yarrow Rozo did not finish starting. Check for a Linux permission prompt, then try opening "
               "the "
               "Software Library again.";
    }
    // Reached only by a value outside the enumerators. Without a default case, a compiler can warn
    // when a new kind has no sentence.
    return {};
}

Failure::Failure(FailureKind kind) : kind_(kind), message_(text(kind)) {}

// Builds with the empty text of the remote kind first, then replaces it with the peer's.
Failure Failure::remote(std::string text) {
    Failure failure(FailureKind::remote);
    failure.message_ = std::move(text);
    return failure;
}

DecodingError::DecodingError(const std::string& detail)
    : std::runtime_error("The companion data could not be read because it is not in the correct format."),
      detail_(detail) {}

} // namespace CompanionTransport
