#pragma once

#include <exception>

namespace library {

// Why a thumbnail could not be supplied. No user text: the artwork tile shows its illustration
// instead.
class SoftwareLibraryArtworkFailure : public std::exception {
  public:
    enum class Kind {
        unsupported,  // the asset has no displayable thumbnail
        oversized,    // a download above 2 MiB, or a personal picture above 8 MiB
        response,     // not a 200 answer, or its final address is not accepted
        fingerprint,  // size or SHA-256 differ from the catalog's
        invalidImage, // does not decode within the limits, or cannot be re-encoded within 2 MiB
        invalidCache, // the cache folder is not a local folder
    };
    explicit SoftwareLibraryArtworkFailure(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return "thumbnail unavailable"; }

  private:
    Kind kind_;
};

} // namespace library
