#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

#include "common/CancellationToken.h"
#include "platform/HttpsExchange.h"

// The failures of the update service that the program raises itself. They carry no text: the
// controller turns every failed check into one status line of its own.
enum class AppUpdateError {
    invalidResponse, // a response or release broke a rule of the update protocol
    tooLarge,        // a request or response body exceeded its limit
    httpFailure,     // the answer was not an acceptable HTTP answer
};

// Thrown with one of the cases above.
class AppUpdateFailure : public std::exception {
  public:
    explicit AppUpdateFailure(AppUpdateError error) : error_(error) {}
    AppUpdateError error() const { return error_; }
    const char* what() const noexcept override;

  private:
    AppUpdateError error_;
};

// An answer body that is not the expected JSON record (missing field, wrong type, bad address).
class AppUpdateDecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The exchange failed below HTTP (no connection, name not found, time-out, secure-channel failure,
// a connection lost while reading), with the network layer's own code and text.
using AppUpdateTransportError = platform::HttpsTransportError;

// The caller cancelled the exchange.
using AppUpdateCancelled = common::OperationCancelled;
