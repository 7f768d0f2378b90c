#pragma once

#include <string>

namespace library {

// The catalog's download host: every file of a project-owned title, its online manual and every
// catalog thumbnail must lie on it. A setting; the application may replace the default at start.
std::string downloadHost();
void setDownloadHost(std::string host);

// The value used until a setting replaces it.
inline constexpr const char* defaultDownloadHost = "downloads.yarrowplus.net";

} // namespace library
