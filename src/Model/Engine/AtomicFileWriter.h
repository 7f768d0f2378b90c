#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/CancellationToken.h"

// Replaces a file's contents durably: the bytes go into a new temporary file in the same folder
// (created exclusively, given the mode of the file it replaces), which is flushed to the disk and
// then renamed over the target, and the folder is flushed too. Readers see the old file or the new
// one, never a mix; a failed write leaves the old file as it was. A target that is a symbolic link
// is resolved, so the file it points to is replaced and the link stays.
class AtomicFileWriter {
  public:
    // Throws FileError when the file cannot be written.
    static void write(const std::string& path, std::span<const std::uint8_t> bytes);
    // Writes a new file at path the same durable way, but never replaces anything: when anything
    // (a file, a folder, a link) is already at path, nothing is written and FileError is thrown.
    // Cancelling stops the writing and leaves nothing behind.
    static void create(const std::string& path, std::span<const std::uint8_t> bytes,
                       const common::CancellationToken& cancel = {});
};
