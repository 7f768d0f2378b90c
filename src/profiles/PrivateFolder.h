#pragma once

#include <QString>

// Folders only this user may enter.
namespace privateFolder {

// Creates the folder and every missing parent with mode 0700 (set again after creation, so the
// umask cannot narrow or widen it); an existing folder is left as it is. Throws FileError.
void create(const QString& path);

} // namespace privateFolder
