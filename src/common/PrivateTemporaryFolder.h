#pragma once

#include <string>

namespace common {

// The user's private folder for temporary files that may outlive one run (caches): a folder named
// "tessarine-<uid>" in $TMPDIR (or /tmp when TMPDIR is unset or not absolute), created with mode
// 0700. Because the name can be foreseen, an existing entry is used only when it is a real folder
// (not a symbolic link) owned by this user with no access for others; anything else is refused.
// Throws FileFailure (kind system with the errno, or linkRefused / notRegular for a foreign entry).
std::string privateTemporaryFolder();

// The same check for a given parent folder (tests use their own).
std::string privateTemporaryFolderIn(const std::string& parent);

} // namespace common
