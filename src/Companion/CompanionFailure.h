#pragma once

#include <stdexcept>
#include <string>

#include "common/CancellationToken.h"

namespace CompanionTransport {

// The companion link's refusals; each has a fixed sentence for the user.
enum class FailureKind {
    remote,
    unavailable,
    busy,
    untrustedPeer,
    unsafeEndpoint,
    unsupportedVersion,
    malformedFrame,
    tooLarge,
    timedOut,
    startupTimedOut,
};

class Failure : public std::exception {
  public:
    explicit Failure(FailureKind kind);
    // The peer's own error text, shown as it stands.
    static Failure remote(std::string text);

    FailureKind kind() const { return kind_; }
    const std::string& userMessage() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    static std::string text(FailureKind kind);

  private:
    FailureKind kind_;
    std::string message_;
};

// The operation was cancelled (by its caller, the peer going away or the server stopping).
using Cancelled = common::OperationCancelled;

// A payload or envelope that is not the expected JSON.
class DecodingError : public std::runtime_error {
  public:
    explicit DecodingError(const std::string& detail);
    const std::string& detail() const { return detail_; }

  private:
    std::string detail_;
};

} // namespace CompanionTransport
