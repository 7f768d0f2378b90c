#pragma once

#include <stdexcept>
#include <string>

namespace library {

// A JSON text or record that does not have the expected form: malformed text, a required key
// missing, a value of the wrong JSON type, a URL that does not parse, nesting too deep. The message
// names where the fault is (for example "titles[0].releases[2].byteSize").
class LibraryDecodingError : public std::runtime_error {
  public:
    LibraryDecodingError(const std::string& where, const std::string& problem);
    explicit LibraryDecodingError(const std::string& message);
};

} // namespace library
