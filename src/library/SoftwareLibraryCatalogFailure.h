#pragma once

#include <stdexcept>
#include <string>

namespace library {

// The catalog's own error. `invalid` carries the message of a failed metadata check and fails the
// whole catalog; `missing` and `unsupported` exist for callers that name them but nothing raises them.
class SoftwareLibraryCatalogFailure : public std::runtime_error {
  public:
    enum class Kind { invalid, missing, unsupported };

    static SoftwareLibraryCatalogFailure invalid(std::string message);
    static SoftwareLibraryCatalogFailure missing();
    static SoftwareLibraryCatalogFailure unsupported();

    Kind kind() const { return kind_; }
    // The message of a failed check (only for `invalid`).
    const std::string& message() const { return message_; }
    // The sentence shown to the user (also what()).
    std::string userMessage() const { return what(); }

  private:
    SoftwareLibraryCatalogFailure(Kind kind, std::string message, const std::string& text);
    Kind kind_;
    std::string message_;
};

} // namespace library
