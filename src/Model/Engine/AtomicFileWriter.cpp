/*
 * Both functions refuse an empty path before touching the disk, then leave the work to the
 * durable-file helpers and turn their FileFailure into the FileError that callers catch.
 */
#include "Model/Engine/AtomicFileWriter.h"

#include "Model/Engine/FileError.h"
#include "common/DurableFile.h"
#include "common/FileFailure.h"

void AtomicFileWriter::write(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (path.empty()) {
        throw FileError(FileError::Code::fileNoSuchFile);
    }
    try {
        common::writeFileDurably(path, bytes, common::SymlinkRule::replaceTarget);
    } catch (const common::FileFailure& failure) {
        // The error names the path as the caller gave it, even when a symbolic link led the write
        // elsewhere.
        throw FileError::writing(path, failure.errorNumber());
    }
}

void AtomicFileWriter::create(const std::string& path, std::span<const std::uint8_t> bytes,
                              const common::CancellationToken& cancel) {
    if (path.empty()) {
        throw FileError(FileError::Code::fileNoSuchFile);
    }
    try {
        common::createFileDurably(path, bytes, cancel);
    } catch (const common::FileFailure& failure) {
        throw FileError::writing(path, failure.errorNumber());
    }
}
