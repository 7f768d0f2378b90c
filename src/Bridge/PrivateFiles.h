#pragma once

#include <QUrl>

#include <cstdint>
#include <string>
#include <vector>

// The editor store's private files (the working image and the volume file) as the backend
// reads and replaces them, and the library image path names that address them.

namespace yarrow {

// Reads a whole private file. Refused, each with its own sentence: a URL that is not a local
// file or whose path holds a comma (or a zero byte); a symbolic link as the last component or
// a file that cannot be opened; anything but a regular file of 256 bytes to 512 MiB (a FIFO
// or device is refused without blocking); a short read; a file that grew while it was read.
std::vector<uint8_t> load(const QUrl& url);

// Replaces the file with `bytes` atomically and durably: a new temporary file in the same
// folder (created exclusively, given the mode of the file it replaces), written, flushed,
// renamed over the file, and the folder flushed. A symbolic link at the path is replaced
// itself, never written through. On failure the old file stays.
void restore(const QUrl& url, const std::vector<uint8_t>& bytes);

// The library's image path name for `path` inside the volume file: the file's path, a comma
// and the path. The file's path must be local and free of commas, like `load` requires.
std::string toolPath(const QUrl& url, const std::string& path);

} // namespace yarrow
