#pragma once

#include <exception>
#include <string>

// The error of file and drive operations: a kind with a fixed user-facing text. The four refusals
// (locked, corrupt, no such file, invalid file name) carry no file name; the errors of reading or
// writing a file name the file and, for system failures, the system's reason. The texts are
// plain ASCII because they are also sent to the guest.
class FileError : public std::exception {
  public:
    enum class Code {
        fileLocking,             // the file or drive is in use (being edited, guest mid-transaction)
        fileReadCorruptFile,     // there is no usable image
        fileNoSuchFile,          // there is no file to write to
        fileReadInvalidFileName, // the request names its files or drives in an unusable way
        fileReadNoSuchFile,
        fileReadNoPermission,
        fileReadTooLarge,
        fileReadUnknown,
        fileWriteNoPermission,
        fileWriteOutOfSpace,
        fileWriteUnknown,
    };

    // One of the four refusals, or any kind without a file name.
    explicit FileError(Code code);
    // An error of reading or writing the file at path; reason (may be empty) says why.
    FileError(Code code, const std::string& path, const std::string& reason = {});

    // The error of a failed system call while reading or writing the file at path.
    static FileError reading(const std::string& path, int errorNumber);
    static FileError writing(const std::string& path, int errorNumber);

    Code code() const { return code_; }
    const std::string& path() const { return path_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    Code code_;
    std::string path_;
    std::string description_;
};
