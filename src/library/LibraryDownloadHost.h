#pragma once

#include <string>

namespace library {

// The catalog's download host: every file of a project-owned title, its online manual and every
// catalog thumbnail must lie on it. A setting; the application may replace the default at start.
std::string downloadHost();
void setDownloadHost(std::string host);

// The value used until a setting replaces it.
inline constexpr const char* defaultDownloadHost = "downloads.yarrowplus.net";

// The host of the public software archive: source links on it are named as the archive's. A setting
// like the download host.
std::string archiveHost();
void setArchiveHost(std::string host);
inline constexpr const char* defaultArchiveHost = "colorcomputerarchive.com";

} // namespace library
