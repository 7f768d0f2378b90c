#pragma once

#include "Companion/Integration/ReceivedDisk.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The files of received disks: under the received-disks root, one folder per insertion (named by a
// new upper-case UUID, mode 0700) holding the received images and, in "Recovery", a copy of every disk
// they replace. Nothing here touches a drive; this runs on a worker thread.
namespace ReceivedDiskFolder {

inline constexpr std::int64_t maximumImageBytes = 16777216;
inline constexpr const char* sizeMessage = "This disk is outside the supported size limit.";
inline constexpr const char* recoveryFolderName = "Recovery";
inline constexpr const char* recoveryFileName = "Previous Disk.dsk";

using Bytes = std::vector<std::uint8_t>;
// The bytes of a replaced drive's image, read where they lie (the drive's own, under its editor lease).
using Image = std::span<const std::uint8_t>;
// The mounted path of each disk, in the order of the records.
using Placements = std::vector<std::pair<std::int64_t, std::string>>;

// "Tessarine for Yarrow Rozo/ReceivedDisks" in the user's data folder ($XDG_DATA_HOME).
std::string standardRoot();

// Creates the transfer folder (and the root and its parents when missing, all 0700), then writes each
// record in list order: its drive's recovery copy first when `previous` holds one, then the image under
// its stored name, each as a new file that nothing existing (file, folder or link) may stand in for.
// One record lies in the transfer folder itself, several in "TS<drive>" folders. Throws the first
// failure; what was written stays for the caller to remove.
Placements write(const std::string& transferFolder, const std::vector<ReceivedDisk>& disks,
                 const std::map<std::int64_t, Image>& previous);

// Removes the folder and everything in it, as far as possible; never throws.
void remove(const std::string& folder) noexcept;

// Creates the folder with its missing parents (default modes); throws the system's error.
void createFolders(const std::string& folder);

} // namespace ReceivedDiskFolder
