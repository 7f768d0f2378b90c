#pragma once

#include "disk/include/cocoerror.h"

#include <cstddef>
#include <cstdint>

// Host file access for the disk library: open without following a symbolic link, refuse
// anything but a regular file (without blocking on a FIFO), positioned 64-bit reads and
// writes, length, close. Errors come back as library error numbers.

namespace cocodisk::sys {

// Checks that `path` names a regular file (not followed when it is a symbolic link).
// Host errors through UnixToCoCoError; a directory or any other non-regular file: 214.
error_code queryRegularFile(const char* path);

// Opens a regular file read-only, or read-write when `writable`. Returns the descriptor in `fd`.
error_code openRegularFile(const char* path, bool writable, int& fd);

// Reads or writes exactly `length` bytes at `offset`; false when the host call fails or
// comes short (errno set for a failure).
bool readAt(int fd, uint64_t offset, void* buffer, size_t length);
bool writeAt(int fd, uint64_t offset, const void* buffer, size_t length);

// Reads up to `length` bytes at `offset`; the count read, or -1 on a host error.
long long readUpTo(int fd, uint64_t offset, void* buffer, size_t length);

// The file's current length, or -1.
long long fileLength(int fd);

// Closes the descriptor; false when the host close fails.
bool closeFile(int fd);

} // namespace cocodisk::sys
