#pragma once

#include <string>

namespace library {

// The catalog's download host: every file of a project-owned title, its online manual and every
// catalog thumbnail must lie on it. The library model and the caches are given the host they work
// with; this is the one they use unless given another.
inline constexpr const char* defaultDownloadHost = "downloads.yarrowplus.net";

// The host of the public software archive: source links on it are named as the archive's.
inline constexpr const char* defaultArchiveHost = "colorcomputerarchive.com";

// The hosts a library model works with, given to it by whoever makes it (the library window's
// services, or a test) and handed on to its caches and its manual model.
struct LibraryHosts {
    std::string download = defaultDownloadHost;
    std::string archive = defaultArchiveHost;
};

} // namespace library
