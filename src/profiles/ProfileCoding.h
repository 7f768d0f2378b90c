#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "profiles/TessarineProfileState.h"

// The JSON form of the profiles file: every field written, keys in ascending order, indented; UUIDs
// as upper-case canonical text, bookmark bytes as standard Base64. Decoding requires every key
// except a settings object's "hdbDOSMapping" (missing or null reads as false), ignores unknown keys
// and does not validate ranges, counts or names.
namespace profileCoding {

// A decode failure; the message names the offending value.
class DecodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

QByteArray encode(const TessarineProfileState& state);
// Throws DecodingError.
TessarineProfileState decode(const QByteArray& bytes);
// Only the required integer "schemaVersion" of the top object; throws DecodingError.
qint64 decodeVersion(const QByteArray& bytes);
// Canonical upper-case text of an id, without braces.
QString uuidText(const QUuid& id);

} // namespace profileCoding
