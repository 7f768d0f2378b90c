#pragma once

#include <exception>
#include <string>

namespace common {

// A file that could not be read or written: the path, what went wrong and, for a failed system
// call, its errno. Each layer maps it to its own error type.
class FileFailure : public std::exception {
  public:
    enum class Kind {
        system,     // a system call failed; errorNumber() says why
        notRegular, // the path names a device, a pipe, a socket or another non-file
        tooLarge,   // the file is larger than the caller's cap
        linkRefused // the path is a symbolic link and the caller refuses links
    };

    FileFailure(Kind kind, std::string path, int errorNumber = 0);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }
    const char* what() const noexcept override { return description_.c_str(); }

  private:
    Kind kind_;
    std::string path_;
    int errorNumber_;
    std::string description_;
};

} // namespace common
