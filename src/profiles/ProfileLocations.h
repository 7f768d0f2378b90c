#pragma once

#include <QString>

// Where the profiles live: the application's data folder under the XDG data home.
namespace profileLocations {

inline constexpr const char* folderName = "com.quenbury.yarrowplus.tessarine";

// $XDG_DATA_HOME/<folderName> when XDG_DATA_HOME is absolute, else $HOME/.local/share/<folderName>
// when HOME is absolute; empty when neither is (never the working directory).
QString dataFolder();
// Why dataFolder() is empty, as a sentence.
QString missingDataFolderReason();
// The temporary folder: $TMPDIR when absolute, else $XDG_RUNTIME_DIR when absolute, else /tmp.
QString temporaryFolder();

} // namespace profileLocations
