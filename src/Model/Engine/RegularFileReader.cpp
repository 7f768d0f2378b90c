/*
 * Reads a file through common::readRegularFile and turns each kind of FileFailure into the
 * FileError that callers expect, with the path in its text.
 */
#include "Model/Engine/RegularFileReader.h"

#include "Model/Engine/FileError.h"
#include "common/FileFailure.h"
#include "common/RegularFile.h"

std::vector<std::uint8_t> RegularFileReader::readAll(const std::string& path, std::uint64_t maxBytes) {
    try {
        return common::readRegularFile(path, maxBytes);
    } catch (const common::FileFailure& failure) {
        switch (failure.kind()) {
        case common::FileFailure::Kind::tooLarge:
            throw FileError(FileError::Code::fileReadTooLarge, path);
        case common::FileFailure::Kind::notRegular:
        case common::FileFailure::Kind::linkRefused:
            throw FileError(FileError::Code::fileReadUnknown, path, "not a regular file");
        case common::FileFailure::Kind::system:
            // Leaves the switch for the throw below, where the errno value decides the kind.
            break;
        }
        throw FileError::reading(path, failure.errorNumber());
    }
}
