#pragma once

#include <cstdint>
#include <span>
#include <sys/types.h>

namespace common {

// Owns one open file descriptor and closes it once.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    // Closes now; returns 0 or the errno of a failed close.
    int close();

  private:
    int fd_ = -1;
};

// Writes every byte, retrying short and interrupted writes; returns 0 or the errno of the failure.
int writeAll(int fd, std::span<const std::uint8_t> bytes);
// Same, at a file offset.
int writeAllAt(int fd, std::span<const std::uint8_t> bytes, off_t offset);
// Reads until bytes is full or the file ends, retrying interrupted reads; returns the count read,
// or -1 with errno set.
ssize_t readFully(int fd, std::span<std::uint8_t> bytes);
// Same, at a file offset.
ssize_t readFullyAt(int fd, std::span<std::uint8_t> bytes, off_t offset);

} // namespace common
