#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "common/CancellationToken.h"

// SHA-256 of files read in 1 MiB pieces (never whole), for the checks of downloaded and personal
// library files.
namespace library::file_digest {

struct Digest {
    QString sha256;    // lower-case hexadecimal
    std::int64_t size; // bytes read
    bool tooLong;      // more than the limit arrived; reading stopped there
};

// Reads the file at `path` (not following a symbolic link at the path itself). Stops once more than
// `limit` bytes were read (limit < 0: no limit). Throws common::FileFailure with the system's error
// and common::OperationCancelled (looked at once per piece).
Digest sha256(const QString& path, std::int64_t limit, const common::CancellationToken& cancel);

// 64 hexadecimal digits in either case.
bool isHexDigest(const std::string& text);

} // namespace library::file_digest
