/*
 * Builds the user-facing sentence of a file error once, at construction, so the accessors just
 * hand out stored text. A kind selects a fixed sentence; the constructor with a path then splices
 * in the last path component and puts a reason in brackets before the full stop. The two factory
 * functions sort an errno value into a kind, and use the system's own wording where no case
 * matches.
 */
#include "Model/Engine/FileError.h"

#include <cerrno>
#include <cstring>

namespace {

// Trailing slashes are skipped before the last component is taken: for "/a/b/" end is 3 and start
// is 3, which gives "b". An empty path, or one made of slashes alone, comes back unchanged.
std::string displayName(const std::string& path) {
    auto end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return path;
    }
    auto start = path.find_last_of('/', end);
    start = start == std::string::npos ? 0 : start + 1;
    return path.substr(start, end + 1 - start);
}

// Each sentence must begin with "The file" and end in a full stop, because the constructor with a
// path inserts the name after the former and removes the latter.
std::string fixedText(FileError::Code code) {
    using Code = FileError::Code;
    switch (code) {
    case Code::fileLocking:
        return "The file couldn't be locked.";
    case Code::fileReadCorruptFile:
        return "The file couldn't be opened because it isn't in the correct format.";
    case Code::fileNoSuchFile:
        return "The file doesn't exist.";
    case Code::fileReadInvalidFileName:
        return "The file couldn't be opened because the file name is invalid.";
    case Code::fileReadNoSuchFile:
        return "The file couldn't be opened because there is no such file.";
    case Code::fileReadNoPermission:
        return "The file couldn't be opened because you don't have permission to view it.";
    case Code::fileReadTooLarge:
        return "The file couldn't be opened because it is too large.";
    case Code::fileReadUnknown:
        return "The file couldn't be opened.";
    case Code::fileWriteNoPermission:
        return "The file couldn't be saved because you don't have permission.";
    case Code::fileWriteOutOfSpace:
        return "The file couldn't be saved because there isn't enough space.";
    case Code::fileWriteUnknown:
        return "The file couldn't be saved.";
    }
    return "The file couldn't be opened.";
}

// The returned pointer may point into the local buffer; building the std::string result copies the
// text before the buffer goes away.
std::string systemReason(int errorNumber) {
    char buffer[256] = {};
    // GNU strerror_r returns the text, which may or may not be the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

} // namespace

FileError::FileError(Code code) : code_(code), description_(fixedText(code)) {}

FileError::FileError(Code code, const std::string& path, const std::string& reason)
    : code_(code), path_(path) {
    description_ = fixedText(code);
    // Inserting at offset 8 turns the sentence into, for example: The file "a.img" couldn't be
    // opened. With an empty path it keeps its general form.
    if (!path.empty()) {
        // "The file couldn't ..." becomes "The file "name" couldn't ...".
        description_.insert(std::string("The file").size(), " \"" + displayName(path) + "\"");
    }
    if (!reason.empty()) {
        description_.pop_back(); // the full stop
        description_ += " (" + reason + ").";
    }
}

FileError FileError::reading(const std::string& path, int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
    // ENOTDIR means that a parent in the path is not a directory, so no file can exist there
    // either.
    case ENOTDIR:
        return FileError(Code::fileReadNoSuchFile, path);
    case EACCES:
    case EPERM:
        return FileError(Code::fileReadNoPermission, path);
    case EFBIG:
    case ENOMEM:
        return FileError(Code::fileReadTooLarge, path);
    default:
        return FileError(Code::fileReadUnknown, path, systemReason(errorNumber));
    }
}

FileError FileError::writing(const std::string& path, int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return FileError(Code::fileWriteNoPermission, path);
    case EROFS:
        // A read-only disk is no question of permission: the reason names it.
        return FileError(Code::fileWriteUnknown, path, "the disk is read-only");
    case ENOSPC:
    case EDQUOT:
        return FileError(Code::fileWriteOutOfSpace, path);
    default:
        return FileError(Code::fileWriteUnknown, path, systemReason(errorNumber));
    }
}
