#pragma once

#include "disk/include/cocoerror.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Names of both file systems and the image path names by which they are addressed.
//
// An image path name is one text: the image file's path, a comma, and what to open
// inside the volume ("disk.dsk,CMDS/dir", "disk.dsk,HELLO.BAS"). The image's own path
// therefore contains no comma. A text without a comma is refused with 215.

namespace cocodisk {

// OS-9 image path name: split at commas; the first non-empty piece is the image, the
// second the path inside the volume with leading slashes removed ("." when missing);
// further pieces are ignored. A text ending in "@" addresses the whole disk.
struct Os9PathName {
    std::string image;
    std::string path;
    bool wholeDisk = false;
};
error_code SplitOs9PathName(const char* name, Os9PathName& out);

// Disk BASIC image path name: "image,NAME.EXT", optionally "image,NAME.EXT:N" for the
// file on HDB-DOS disk N of a hard-drive image, and "image,NAME.EXT:N+K" to move that
// disk's start K units of 256 bytes further (K decimal, or hexadecimal after 0x).
// An empty name addresses the whole 161280-byte disk.
struct DecbPathName {
    std::string image;
    std::string file;
    bool hdbdos = false;      // the colon form was used
    uint64_t diskNumber = 0;  // N
    uint64_t extraOffset = 0; // K * 256 bytes
    bool wholeDisk = false;   // the file name is empty
    uint64_t base() const;    // diskNumber * 161280 + extraOffset
};
error_code SplitDecbPathName(const char* name, DecbPathName& out);

// Name rules: 0 when the name is valid, 215 when not.
// OS-9: 1 to 29 characters, each an ASCII letter or digit or one of "_", ".", "-", " ", "$".
error_code _os9_prsnam(const char* name);
// Disk BASIC: not empty, no leading "."; at most 8 characters before the dot and 3 after.
error_code _decb_prsnam(const char* name);

// Sets bit 7 of the last character of a zero-terminated text (an empty text stays empty).
void CStringToOS9String(char* text);
// Reads an on-disk OS-9 name of at most `length` bytes: it ends after the first byte with
// bit 7 set (that bit cleared) or before the first zero byte.
std::string OS9StringToCString(const unsigned char* field, size_t length);

// Fills the 8-byte name and 3-byte extension fields with spaces, then copies the text up to
// the first "." into the name field and the text after it into the extension field (each cut
// at its field's width; callers check lengths with _decb_prsnam first).
void CStringToDECBString(unsigned char* name, unsigned char* extension, const char* text);
// The name without trailing spaces, then "." and the extension when the extension is not blank.
std::string DECBStringToCString(const unsigned char* name, const unsigned char* extension);

} // namespace cocodisk
