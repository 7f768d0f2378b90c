#pragma once

#include "common/Uuid.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The JSON of the companion link as the rest of the program sees it: its limits, its forms of bytes, UUIDs
// and dates, and whole values carried through (a snapshot's catalog) without the JSON library, which
// stays behind the link's implementation files (CompanionJSONCoding.h).
namespace CompanionJSON {

inline constexpr int maximumDepth = 64;

// A value that cannot be written as JSON (text that is not UTF-8).
class EncodingError : public std::runtime_error {
  public:
    EncodingError();
};

std::string base64(const QByteArray& bytes);
// Padded standard base64 only; nullopt for anything else.
std::optional<QByteArray> fromBase64(std::string_view text);

std::optional<common::Uuid> parseUuid(std::string_view text);

// Seconds since 2001-01-01 00:00:00 UTC, the reference date of the companion's dates.
inline constexpr std::int64_t referenceDateUnixSeconds = 978'307'200;

// One JSON value kept whole. Immutable: copies share it, so it crosses threads cheaply.
class Value {
  public:
    // An empty object.
    Value();
    // Parses one JSON text (any top-level value); throws CompanionTransport::DecodingError.
    static Value parse(std::string_view text);
    // Compact JSON text; throws EncodingError.
    std::string dump() const;

    friend bool operator==(const Value& a, const Value& b);

    // The decoded value, whose type only the link's implementation files know.
    struct Data;
    explicit Value(std::shared_ptr<const Data> data);
    const Data& data() const { return *data_; }

  private:
    std::shared_ptr<const Data> data_;
};

} // namespace CompanionJSON
