#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace common {

// What a durable write does when the path names a symbolic link.
enum class SymlinkRule {
    replaceTarget, // the file the link points to is replaced and the link stays (user files); a
                   // dangling link is replaced by the new file; a new file gets mode 0666 less the umask
    replaceLink,   // the link itself is replaced by the new file (private working files; a new file
                   // gets mode 0600)
    refuseLink     // nothing is written (private working files that must not be redirected; a new
                   // file gets mode 0600)
};

// Replaces a file's contents durably: the bytes go into a new temporary file in the same folder
// (created exclusively, given the mode of the file it replaces), which is flushed to the disk and
// then renamed over the file, and the folder is flushed too. Readers see the old file or the new
// one, never a mix; a failed write leaves the old file as it was. Throws FileFailure.
void writeFileDurably(const std::string& path, std::span<const std::uint8_t> bytes, SymlinkRule rule);

// Writes a new file at path the same durable way, but never replaces anything: when anything (a
// file, a folder, a link) is already at path, nothing is written and FileFailure (EEXIST) is thrown.
void createFileDurably(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace common
