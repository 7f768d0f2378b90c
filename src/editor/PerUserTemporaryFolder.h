#pragma once

#include <QString>

// The folder for the editor's private working files: $TMPDIR when it names a folder, else the
// user's runtime folder ($XDG_RUNTIME_DIR), else a folder of this user's cache made with mode
// 0700 ("Tessarine/Temporary"). Never a fixed name in the shared /tmp, where another user could
// have put it first.
namespace PerUserTemporaryFolder {

// The folder's path; empty when none can be made.
QString path();

} // namespace PerUserTemporaryFolder
