#pragma once

#include "library/SoftwareLibraryTitle.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace library {

// The software catalog as the companion application sends it: titles in catalog order and a
// free-form text map describing the catalog.
struct SoftwareLibraryCatalog {
    std::vector<SoftwareLibraryTitle> titles;
    std::map<std::string, std::string> metadata;

    // Every release of every title, title by title.
    std::vector<SoftwareLibraryRelease> releases() const;
    std::size_t releaseCount() const;
    // The sorted distinct categories of the releases that are not project-owned.
    std::vector<std::string> categories() const;

    // Throws LibraryDecodingError for a malformed record and SoftwareLibraryCatalogFailure for a
    // release whose metadata fails its checks (a project-owned file off `downloadHost` among them);
    // there is no partial catalog.
    static SoftwareLibraryCatalog decode(const LibraryJSON& value, const std::string& path = {},
                                         const std::string& downloadHost = defaultDownloadHost);
    static SoftwareLibraryCatalog decode(std::string_view jsonText,
                                         const std::string& downloadHost = defaultDownloadHost);
    // The catalog of a library snapshot, decoded once from the value the companion link read.
    static SoftwareLibraryCatalog decode(const CompanionJSON::Value& value,
                                         const std::string& downloadHost = defaultDownloadHost);
    void encode(JsonTextWriter& writer) const;
    std::string encode() const;

    // The catalog of the releases that the drives TS0 to TS3 can take: releases of media type "disk",
    // optionally without project-owned titles, personal titles and owned multi-disk sets. Titles left
    // without releases are dropped; kept titles are rebuilt, so their editions are put in order again;
    // everything else keeps catalog order, and the metadata is kept.
    SoftwareLibraryCatalog companionDisks(bool includingOwnedTitles, bool includingPersonalTitles,
                                          bool includingOwnedDiskSets) const;
    // With all three on: the form this program shows.
    SoftwareLibraryCatalog companionDisksOnly() const { return companionDisks(true, true, true); }

    friend bool operator==(const SoftwareLibraryCatalog&, const SoftwareLibraryCatalog&) = default;
};

} // namespace library
