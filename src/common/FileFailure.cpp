/*
 * Builds the text of a file error once, at construction, so that what() only hands out a stored
 * string.
 */
#include "common/FileFailure.h"

#include <cstring>

namespace common {

namespace {

std::string describe(FileFailure::Kind kind, const std::string& path, int errorNumber) {
    switch (kind) {
    case FileFailure::Kind::system:
        return path + ": " + std::strerror(errorNumber);
    case FileFailure::Kind::notRegular:
        return path + ": not a regular file";
    case FileFailure::Kind::tooLarge:
        return path + ": file too large";
    case FileFailure::Kind::linkRefused:
        return path + ": is a symbolic link";
    }
    return path;
}

} // namespace

// description_ is built from kind_, path_ and errorNumber_, so it must stay declared after them:
// members are initialized in declaration order.
FileFailure::FileFailure(Kind kind, std::string path, int errorNumber)
    : kind_(kind), path_(std::move(path)), errorNumber_(errorNumber),
      description_(describe(kind_, path_, errorNumber_)) {}

} // namespace common
