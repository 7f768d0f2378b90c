#pragma once

// Error numbers of the disk library. Every library operation returns 0 for success or
// one of these numbers (host error numbers that have no counterpart pass through as
// they are, so out-of-memory arrives as 12).

namespace cocodisk {

using error_code = int;

namespace err {
constexpr error_code ok = 0;
constexpr error_code noMemory = 1;       // no memory for a path; segments do not reach the position
constexpr error_code tableMemory = 12;   // memory exhausted while building image tables
constexpr error_code badArgument = 187;  // null handle/buffer, buffer too small, wrong length, "." or ".."
constexpr error_code isDirectory = 192;  // an entry to delete as a file is a directory
constexpr error_code tooManyFiles = 200; // the host has too many open files
constexpr error_code badMode = 203;      // access not granted by the open mode
constexpr error_code endOfFile = 211;
constexpr error_code notAccessible = 214; // refused by attributes or mode; directory given as image
constexpr error_code badName = 215;       // bad path name
constexpr error_code notFound = 216;      // path name not found
constexpr error_code segmentListFull = 217;
constexpr error_code alreadyExists = 218;
constexpr error_code badSector = 241; // no such sector, or a sector of the wrong size
constexpr error_code writeProtected = 242;
constexpr error_code crcError = 243; // the sector carries a recorded CRC error
constexpr error_code readError = 244;
constexpr error_code writeError = 246; // write/close failed; overlapping sector
constexpr error_code seekError = 247;
constexpr error_code diskFull = 248;
constexpr error_code badType = 249;           // unknown container; Disk BASIC chain too long
constexpr error_code notADirectoryMode = 257; // a Disk BASIC name opened as a directory
} // namespace err

// Maps a host errno value to the library's error number (by meaning, not by number).
error_code UnixToCoCoError(int hostError);

} // namespace cocodisk
