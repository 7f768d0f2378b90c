#pragma once

#include "library/SoftwareLibraryRelease.h"

#include <memory>
#include <string>
#include <vector>

namespace library {

class JsonTextWriter;

// One title with its editions. Every title is built through the constructor, which puts the
// editions of a fully project-owned title in their edition order (newest verified edition first).
// The release list is shared between copies.
class SoftwareLibraryTitle {
  public:
    SoftwareLibraryTitle(std::string id, std::string name, std::string identityStatus,
                         std::vector<SoftwareLibraryRelease> releases);

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    const std::string& identityStatus() const { return identityStatus_; }
    const std::vector<SoftwareLibraryRelease>& releases() const { return *releases_; }

    // Its releases' project-owned files must lie on `downloadHost`.
    static SoftwareLibraryTitle decode(const LibraryJSON& value, const std::string& path,
                                       const std::string& downloadHost = defaultDownloadHost);
    void encode(JsonTextWriter& writer) const;

    // The order a title keeps its releases in: unchanged unless there are two or more and all are
    // project-owned; then by edition date, publication date, and given position.
    static std::vector<SoftwareLibraryRelease>
    orderedOwnedEditions(std::vector<SoftwareLibraryRelease> releases);

    friend bool operator==(const SoftwareLibraryTitle& a, const SoftwareLibraryTitle& b) {
        return a.id_ == b.id_ && a.name_ == b.name_ && a.identityStatus_ == b.identityStatus_ &&
               (a.releases_ == b.releases_ || *a.releases_ == *b.releases_);
    }

  private:
    std::string id_;
    std::string name_;
    std::string identityStatus_;
    std::shared_ptr<const std::vector<SoftwareLibraryRelease>> releases_;
};

} // namespace library
