#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "library/SoftwareLibraryTitle.h"

namespace library {

// The folded search texts of one catalog, built once when the catalog arrives so that each browse
// query only compares them: a title's folded name and each release's folded search text. It keeps
// the titles it was built from, so the releases it refers to live as long as it does.
class LibrarySearchIndex {
  public:
    LibrarySearchIndex() = default;
    explicit LibrarySearchIndex(std::vector<SoftwareLibraryTitle> titles);

    // The folded text, or nullptr for a title or release of another catalog.
    const std::string* foldedName(const SoftwareLibraryTitle& title) const;
    const std::string* foldedText(const SoftwareLibraryRelease& release) const;

  private:
    std::vector<SoftwareLibraryTitle> titles_;
    std::unordered_map<const SoftwareLibraryRelease*, std::string> releaseTexts_;
    std::unordered_map<const std::vector<SoftwareLibraryRelease>*, std::string> titleNames_;
};

} // namespace library
