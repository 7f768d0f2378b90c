#pragma once

#include <QString>

#include <string>

// Entry names and paths inside a volume, as the backend accepts them.
//
// One rule set serves both file systems. A name is one path component of printable ASCII
// (32 to 126) without "/", "\", ",", ":" or "@", and never "." or ".."; an OS-9 name has 1
// to 29 bytes and keeps its letter case, a Disk BASIC name has the 8 + 3 form and comes back
// upper-cased. A path is up to 32 such names joined by "/" (Disk BASIC: one name), relative,
// at most 1024 bytes. So a name found in a disk image or typed by the user can neither leave
// the volume's image in a library image path name ("image,path") nor, used as a host file
// name, leave the folder it is put into. Lookups compare lower-cased paths.

namespace yarrow {

// The text's UTF-8 bytes; a text without a UTF-8 form (a lone surrogate) fails with
// "This name is not valid UTF-8."
std::string string(const QString& text);

// Checks one path component and returns it normalized (Disk BASIC: upper-cased).
std::string name(const std::string& component, bool decb);

// Checks a path inside a volume and returns it normalized. The empty path is the root when
// `allowRoot` is set.
std::string imagePath(const QString& path, bool decb, bool allowRoot);

// The bytes with A to Z mapped to a to z.
std::string lower(const std::string& bytes);

// A child's path: the parent's path, "/" and the name, or the name alone under the root.
std::string joinPath(const std::string& parentPath, const std::string& name);

} // namespace yarrow
