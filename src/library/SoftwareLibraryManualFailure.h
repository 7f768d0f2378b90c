#pragma once

#include <QString>
#include <exception>

namespace library {

// The manual problems a user is told about, shared by the manual cache, the personal-file check and
// the manual reader. Each case carries its fixed sentence.
class SoftwareLibraryManualFailure : public std::exception {
  public:
    enum class Kind {
        unavailable, // not a manual that can be fetched or read here
        response,    // the download host's answer was refused
        changed,     // the file's size or content differs from the catalog's
    };

    explicit SoftwareLibraryManualFailure(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // The case's sentence (UTF-8).
    const char* what() const noexcept override;

  private:
    Kind kind_;
};

// The sentence a user reads for the failure.
QString userMessage(const SoftwareLibraryManualFailure& failure);

} // namespace library
