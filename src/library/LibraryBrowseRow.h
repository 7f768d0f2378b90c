#pragma once

#include "library/SoftwareLibraryTitle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace library {

// One browse result: a title as catalogued and those of its releases that passed the query, in
// the title's release order. The release pointers point into the row's own title, whose release
// list is shared and immutable, so they stay valid as long as any copy of the row lives.
class LibraryBrowseRow {
  public:
    LibraryBrowseRow(SoftwareLibraryTitle title, std::vector<const SoftwareLibraryRelease*> matchingReleases);

    const SoftwareLibraryTitle& title() const { return title_; }
    const std::vector<const SoftwareLibraryRelease*>& matchingReleases() const { return matching_; }
    const std::string& id() const { return title_.id(); }
    const std::string& name() const { return title_.name(); }

    // A personal title with at least one personal matching release.
    bool isPersonal() const;
    // At least one matching release is curated within its categories.
    bool categoryFeatured() const;
    // The distinct media labels of the matching releases, sorted, joined with ", ".
    std::string formats() const;
    // The largest download size among the matching releases (0 when none).
    std::int64_t largestByteSize() const;
    // That size as a file-size text.
    std::string size() const;

  private:
    SoftwareLibraryTitle title_;
    std::vector<const SoftwareLibraryRelease*> matching_;
};

} // namespace library
