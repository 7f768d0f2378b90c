#pragma once

#include <optional>
#include <stdexcept>
#include <string>

// A refusal caused by a changed software-library catalog; travels in a library answer's
// "catalogFailure" and is raised by the revision guard.
class CompanionCatalogFailure : public std::exception {
  public:
    enum class Kind { refreshRequired, activationBusy, matchingVersionRequired };

    explicit CompanionCatalogFailure(Kind kind) : kind_(kind), message_(text(kind)) {}
    Kind kind() const { return kind_; }
    const std::string& userMessage() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    static std::string text(Kind kind);
    static const char* rawValue(Kind kind);
    static std::optional<Kind> fromRawValue(const std::string& raw);

  private:
    Kind kind_;
    std::string message_;
};

// The companion application's own refusal, shown as it stands.
class CompanionLibraryFailure : public std::exception {
  public:
    explicit CompanionLibraryFailure(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }
    const std::string& userMessage() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};
