/*
 * Splits "image,path" names into their parts and converts file names between C strings and the
 * fixed-width fields of OS-9 and DECB directories. The two splitters reset their result before
 * filling it and reject a name without a comma. The two checkers test length and form only, and
 * touch no disk. The converters work on raw fields that carry no terminator: OS-9 names end at a
 * byte with bit 7 set, DECB names are padded with spaces.
 */
#include "disk/include/cocopath.h"

#include <cstring>
#include <limits>

namespace cocodisk {

namespace {

constexpr uint64_t kDecbDiskBytes = 161280;

bool isOs9NameCharacter(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == ' ' || c == '$';
}

// Parses an unsigned number at the start of `text` (hexadecimal when `hex`); `end` receives
// where it stopped. False on overflow.
bool parseNumber(const char* text, bool hex, uint64_t& value, const char*& end) {
    // Text without a leading digit yields 0 and succeeds, so "disk.dsk,A.BAS:" selects disk 0.
    value = 0;
    const uint64_t radix = hex ? 16 : 10;
    const char* p = text;
    for (;; ++p) {
        unsigned digit;
        if (*p >= '0' && *p <= '9')
            digit = unsigned(*p - '0');
        else if (hex && *p >= 'a' && *p <= 'f')
            digit = unsigned(*p - 'a' + 10);
        else if (hex && *p >= 'A' && *p <= 'F')
            digit = unsigned(*p - 'A' + 10);
        else
            break;
        // Tested before multiplying, because an unsigned overflow would wrap silently instead of
        // failing.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / radix)
            return false;
        value = value * radix + digit;
    }
    end = p;
    return true;
}

} // namespace

uint64_t DecbPathName::base() const {
    // Disk 2 with an extra offset of 256 starts at 2 * 161280 + 256 = 322816. The sum cannot wrap
    // for values that SplitDecbPathName accepted.
    return diskNumber * kDecbDiskBytes + extraOffset;
}

error_code SplitOs9PathName(const char* name, Os9PathName& out) {
    if (!name)
        return err::badArgument;
    if (!std::strchr(name, ','))
        return err::badName;
    out = Os9PathName{};
    const size_t length = std::strlen(name);
    // The '@' is looked for at the end of the entire name and is not removed, so "disk.dsk,@" sets
    // the flag and still yields the path "@".
    out.wholeDisk = length > 0 && name[length - 1] == '@';

    // The first and the second non-empty comma-separated pieces.
    std::string pieces[2];
    int found = 0;
    const char* p = name;
    // Empty pieces are skipped and the scan stops after two, so ",,a,b,c" gives image "a" and path
    // "b".
    while (*p && found < 2) {
        const char* comma = std::strchr(p, ',');
        const size_t n = comma ? size_t(comma - p) : std::strlen(p);
        if (n > 0)
            pieces[found++].assign(p, n);
        if (!comma)
            break;
        p = comma + 1;
    }
    if (found == 0)
        return err::badName;
    out.image = pieces[0];
    if (found < 2) {
        // A name such as "disk.dsk," has an image but no path, which stands for the directory ".".
        out.path = ".";
    } else {
        // Leading slashes carry no meaning: "//CMDS/dir" becomes "CMDS/dir", and a lone "/"
        // becomes an empty path.
        size_t start = pieces[1].find_first_not_of('/');
        out.path = start == std::string::npos ? std::string() : pieces[1].substr(start);
    }
    return err::ok;
}

error_code SplitDecbPathName(const char* name, DecbPathName& out) {
    if (!name)
        return err::badArgument;
    const char* comma = std::strchr(name, ',');
    if (!comma || comma == name)
        return err::badName;
    out = DecbPathName{};
    out.image.assign(name, size_t(comma - name));
    const char* rest = comma + 1;
    if (*rest == '/')
        ++rest;
    const char* colon = std::strchr(rest, ':');
    if (!colon) {
        // Twelve characters are eight for the name, one for the dot and three for the extension.
        if (std::strlen(rest) > 12)
            return err::badName;
        out.file = rest;
    } else {
        // The file part may be empty: "disk.dsk,:3" addresses disk 3 as a whole, which sets
        // wholeDisk below.
        out.file.assign(rest, size_t(colon - rest));
        out.hdbdos = true;
        const char* end = nullptr;
        if (!parseNumber(colon + 1, false, out.diskNumber, end))
            return err::badName;
        // The number after '+' counts units of 256 bytes, in decimal or with a 0x prefix: "+0x10"
        // is 16 units, an offset of 4096 bytes.
        if (const char* plus = std::strchr(colon + 1, '+')) {
            const char* digits = plus + 1;
            const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
            uint64_t units = 0;
            if (!parseNumber(hex ? digits + 2 : digits, hex, units, end))
                return err::badName;
            if (units > std::numeric_limits<uint64_t>::max() / 256)
                return err::badName;
            out.extraOffset = units * 256;
        }
        // The disk's start must be a representable byte offset.
        if (out.diskNumber > (std::numeric_limits<uint64_t>::max() - out.extraOffset) / kDecbDiskBytes)
            return err::badName;
    }
    out.wholeDisk = out.file.empty();
    return err::ok;
}

// Accepts 1 to 29 characters, the room a directory entry has before its sector number. "." and
// ".." pass too, so callers that must refuse them test for them separately.
error_code _os9_prsnam(const char* name) {
    if (!name)
        return err::badName;
    const size_t length = std::strlen(name);
    if (length < 1 || length > 29)
        return err::badName;
    for (size_t i = 0; i < length; ++i)
        if (!isOs9NameCharacter(static_cast<unsigned char>(name[i])))
            return err::badName;
    return err::ok;
}

// Allows up to eight characters, then optionally one dot and up to three more. "NAME." passes with
// an empty extension, while a leading dot fails.
error_code _decb_prsnam(const char* name) {
    if (!name || !*name || name[0] == '.')
        return err::badName;
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return std::strlen(name) <= 8 ? err::ok : err::badName;
    if (size_t(dot - name) > 8)
        return err::badName;
    const char* extension = dot + 1;
    if (std::strchr(extension, '.') || std::strlen(extension) > 3)
        return err::badName;
    return err::ok;
}

// Works in place: "AB" becomes the bytes 41 C2. The terminating zero stays, and an empty string is
// left alone because it has no last character to mark.
void CStringToOS9String(char* text) {
    if (!text)
        return;
    const size_t length = std::strlen(text);
    if (length > 0)
        text[length - 1] = static_cast<char>(static_cast<unsigned char>(text[length - 1]) | 0x80);
}

// Stops at a zero byte, after the first byte with bit 7 set, or at `length`, whichever comes
// first; 41 C2 gives "AB".
std::string OS9StringToCString(const unsigned char* field, size_t length) {
    std::string text;
    if (!field)
        return text;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = field[i];
        if (c == 0)
            break;
        if (c & 0x80) {
            text.push_back(static_cast<char>(c & 0x7F));
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Writes exactly 8 and 3 bytes with no terminator. Overlong parts are cut: "LONGFILENAME.BASIC" is
// stored as "LONGFILE" and "BAS".
void CStringToDECBString(unsigned char* name, unsigned char* extension, const char* text) {
    std::memset(name, ' ', 8);
    std::memset(extension, ' ', 3);
    if (!text)
        return;
    size_t i = 0;
    // The loop runs on past the eighth character without storing, so that the dot of an overlong
    // name is still found.
    for (; text[i] && text[i] != '.'; ++i)
        if (i < 8)
            name[i] = static_cast<unsigned char>(text[i]);
    if (text[i] == '.') {
        const char* after = text + i + 1;
        for (size_t j = 0; after[j] && j < 3; ++j)
            extension[j] = static_cast<unsigned char>(after[j]);
    }
}

// Drops the padding at the end but keeps inner spaces. A blank extension adds no dot, so "HELLO
// " gives "HELLO" alone and "HELLO.BAS" with "BAS".
std::string DECBStringToCString(const unsigned char* name, const unsigned char* extension) {
    auto trimmed = [](const unsigned char* field, size_t width) {
        size_t n = width;
        while (n > 0 && field[n - 1] == ' ')
            --n;
        return std::string(reinterpret_cast<const char*>(field), n);
    };
    std::string text = trimmed(name, 8);
    if (std::memcmp(extension, "   ", 3) != 0)
        text += "." + trimmed(extension, 3);
    return text;
}

} // namespace cocodisk
