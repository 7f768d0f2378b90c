#pragma once

#include "common/Uuid.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>

namespace CompanionTransport {

inline constexpr std::size_t maximumMethodBytes = 128;

// One call: method name and argument bytes, identified by a fresh UUID.
struct Request {
    std::int64_t version = 1;
    common::Uuid id;
    std::string method;
    QByteArray payload;

    std::string encode() const;
    // Throws DecodingError when a key is missing or of the wrong type.
    static Request decode(const std::string& body);
};

// The answer to one call: its payload or an error text for the user.
struct Response {
    std::int64_t version = 1;
    common::Uuid id;
    std::optional<QByteArray> payload;
    std::optional<std::string> error;

    std::string encode() const;
    static Response decode(const std::string& body);
};

} // namespace CompanionTransport
