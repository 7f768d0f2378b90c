#pragma once

#include "Bridge/VolumeBytes.h"

#include <QUrl>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The editor store's private files (the working image and the volume file) as the backend
// reads and replaces them, and the library image path names that address them.

namespace yarrow {

// What the file system says about a file's identity and last change: device, inode, size and
// the modification and status-change times in nanoseconds. A rewrite of the file changes at
// least one of them once the clock has moved on (the status-change time cannot be set back).
struct FileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified = 0; // nanoseconds since 1970
    int64_t changed = 0;  // nanoseconds since 1970
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at the URL's path (a symbolic link is not followed); none for
// anything else or when it cannot be read.
std::optional<FileStamp> currentStamp(const QUrl& url);

// Reads a whole private file. Refused, each with its own sentence: a URL that is not a local
// file or whose path holds a comma (or a zero byte); a symbolic link as the last component or
// a file that cannot be opened; anything but a regular file of 256 bytes to 512 MiB (a FIFO
// or device is refused without blocking); a short read; a file that grew while it was read.
// The stamp, when asked for, is taken just before the file is read.
std::vector<uint8_t> load(const QUrl& url, FileStamp* stamp = nullptr);

// The whole private file as a private copy-on-write mapping (VolumeBytes.h), with the same
// refusals as `load`, or read into memory when the system refuses the mapping. The file must not
// be written in place while the mapping is in use. The stamp, when asked for, is taken first.
VolumeBytes mapPrivately(const QUrl& url, FileStamp* stamp = nullptr);

// `size` bytes of a private file gathered from whole 256-byte sectors in the given order, with
// the same refusals as `load` for the path and the file; a sector past the end fails with
// "The file could not be read completely."
std::vector<uint8_t> loadSectors(const QUrl& url, const std::vector<uint64_t>& sectors, uint64_t size);

// Replaces the file with `bytes` atomically and durably: a new temporary file in the same
// folder (created exclusively, given the mode of the file it replaces), written, flushed,
// renamed over the file, and the folder flushed. A symbolic link at the path is replaced
// itself, never written through. On failure the old file stays.
void restore(const QUrl& url, std::span<const uint8_t> bytes);

// Gives the file the contents `bytes` by writing only the 256-byte sectors that differ, through
// a redo journal beside it (common/RedoJournal.h), so a crash leaves the old contents or the new
// ones once the file is read again (`load` and `loadSectors` first complete an interrupted
// write). Only the sectors the bytes record as written are compared when they know them (a
// mapping of this file, see VolumeBytes.h), else all. A file of another size, a link, one that
// cannot be compared, or one of which more than half changed is replaced whole as `restore` does.
void rewrite(const QUrl& url, const VolumeBytes& bytes);

// The library's image path name for `path` inside the volume file: the file's path, a comma
// and the path. The file's path must be local and free of commas, like `load` requires.
std::string toolPath(const QUrl& url, const std::string& path);

} // namespace yarrow
