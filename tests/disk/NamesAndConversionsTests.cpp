// Names, conversions, big-endian fields, dates, host error mapping and CRCs.
#include "disk/include/cocoerror.h"
#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"
#include "disk/include/cocotime.h"
#include "disk/include/diskimage.h"
#include "disk/include/os9module.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cocodisk;

namespace {

// Sets or clears SOURCE_DATE_EPOCH for one test and restores it afterwards.
class SourceDateEpoch {
  public:
    // A null value removes the variable for the lifetime of the object. The environment belongs to
    // the whole process, so without the restore one test's date would leak into the next.
    explicit SourceDateEpoch(const char* value) {
        // The text is copied into a string because the pointer from getenv may become invalid once
        // setenv or unsetenv runs.
        if (const char* old = std::getenv("SOURCE_DATE_EPOCH"))
            saved_ = old, hadValue_ = true;
        if (value)
            setenv("SOURCE_DATE_EPOCH", value, 1);
        else
            unsetenv("SOURCE_DATE_EPOCH");
    }
    ~SourceDateEpoch() {
        if (hadValue_)
            setenv("SOURCE_DATE_EPOCH", saved_.c_str(), 1);
        else
            unsetenv("SOURCE_DATE_EPOCH");
    }

  private:
    std::string saved_;
    // Tells a variable that was set to an empty text from one that was not set at all; saved_
    // alone looks the same in both cases.
    bool hadValue_ = false;
};

// Builds a body followed by its check bytes: the accumulator starts at all ones, runs over the
// text, and its three bytes are appended inverted. The cast is needed because ~ works on int and
// would otherwise leave the upper bits set.
std::vector<unsigned char> withModuleCrc(const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    unsigned char acc[3] = {0xFF, 0xFF, 0xFF};
    _os9_crc_compute(bytes.data(), bytes.size(), acc);
    for (unsigned char b : acc)
        bytes.push_back(static_cast<unsigned char>(~b));
    return bytes;
}

} // namespace

TEST(ModuleCrc, AppendedComplementChecksAndAnyBitFlipFails) {
    auto bytes = withModuleCrc("123456789");
    unsigned char acc[3] = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(_os9_crc_compute(bytes.data(), bytes.size(), acc), 1);
    // Running the CRC over a body and its own appended check bytes ends in the constant 80 0F E3
    // whatever the body was, and a return value of 1 reports exactly that state.
    EXPECT_EQ(acc[0], 0x80);
    EXPECT_EQ(acc[1], 0x0F);
    EXPECT_EQ(acc[2], 0xE3);

    // Covers the 9 text bytes and the 3 check bytes, 96 flips in all. Each starts from a fresh
    // copy and a fresh accumulator, so exactly one bit is wrong at a time.
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            auto damaged = bytes;
            damaged[i] ^= static_cast<unsigned char>(1 << bit);
            unsigned char a[3] = {0xFF, 0xFF, 0xFF};
            EXPECT_EQ(_os9_crc_compute(damaged.data(), damaged.size(), a), 0)
                << "byte " << i << " bit " << bit;
        }
    }
}

// The accumulator carries the state between calls, so a module can be checked in pieces. The
// result of the first piece is ignored, as only the state after the last byte says anything about
// the module.
TEST(ModuleCrc, AccumulatesAcrossCallsAndJudgesEmptyInputOnThePreset) {
    auto bytes = withModuleCrc("a module body of some length");
    unsigned char acc[3] = {0xFF, 0xFF, 0xFF};
    _os9_crc_compute(bytes.data(), 10, acc);
    EXPECT_EQ(_os9_crc_compute(bytes.data() + 10, bytes.size() - 10, acc), 1);

    unsigned char preset[3] = {0xFF, 0xFF, 0xFF};
    // With a length of 0 no byte is read, so a null pointer is allowed and the answer depends only
    // on the accumulator passed in: the preset is not the final constant, 80 0F E3 is.
    EXPECT_EQ(_os9_crc_compute(nullptr, 0, preset), 0);
    unsigned char good[3] = {0x80, 0x0F, 0xE3};
    EXPECT_EQ(_os9_crc_compute(nullptr, 0, good), 1);
}

// 0x29B1 is the well-known check value of this CRC (polynomial 0x1021, preset 0xFFFF). The second
// case gives the state after the three A1 sync bytes that precede a mark in double density, which
// the CRC of a field there includes.
TEST(TrackCrc, CcittValues) {
    const char* text = "123456789";
    EXPECT_EQ(di_crc16(reinterpret_cast<const unsigned char*>(text), 9, 0xFFFF), 0x29B1);
    const unsigned char sync[3] = {0xA1, 0xA1, 0xA1};
    EXPECT_EQ(di_crc16(sync, 3, 0xFFFF), 0xCDB4);
}

// Several host errors share one library code, so the mapping cannot be reversed. EINVAL stands for
// errors with no counterpart: it comes back unchanged.
TEST(HostErrors, MapByMeaning) {
    struct Case {
        int host;
        int library;
    } cases[] = {
        {0, 0},        {EPERM, 214},  {ENOENT, 216},       {EIO, 216},    {EBADF, 203},
        {EACCES, 214}, {EEXIST, 218}, {ENOTDIR, 214},      {ENFILE, 200}, {EMFILE, 200},
        {ENOSPC, 248}, {EROFS, 203},  {ENAMETOOLONG, 215}, {ENOMEM, 12},  {EINVAL, EINVAL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnixToCoCoError(c.host), c.library) << "errno " << c.host;
}

// Each name is judged by both rule sets. OS-9 takes up to 29 characters, but no slash, colon or
// byte with the high bit set, as that bit marks the end of a stored name. Disk BASIC allows one
// dot with 1 to 8 characters before it and up to 3 after, and accepts the slash and colon.
TEST(NameRules, Os9AndDiskBasic) {
    struct Case {
        std::string name;
        bool os9;
        bool decb;
    } cases[] = {
        {"Readme", true, true},
        {"CMDS", true, true},
        {std::string(29, 'a'), true, false},
        {std::string(30, 'a'), false, false},
        {"", false, false},
        {"$ shell_1.-", true, false},
        {"9lives", true, true},
        {".profile", true, false},
        {" x", true, true},
        {"a/b", false, true},
        {"a:b", false, true},
        {"\xC1", false, true},
        {"HELLO.BAS", true, true},
        {"ABCDEFGH.TXT", true, true},
        {"ABCDEFGH", true, true},
        {"ABCDEFGHI", true, false},
        {"HELLO.BASI", true, false},
        {"A.B.C", true, false},
        {"ABCDEFGHI.B", true, false},
        {"HELLO.", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_os9_prsnam(c.name.c_str()), c.os9 ? 0 : 215) << "os9 '" << c.name << "'";
        EXPECT_EQ(_decb_prsnam(c.name.c_str()), c.decb ? 0 : 215) << "decb '" << c.name << "'";
    }
}

TEST(NameConversions, Os9Fields) {
    char text[] = "Readme";
    CStringToOS9String(text);
    // The last character is marked in place, 0x65 becoming 0xE5. The cast matters where char is
    // signed: the element would be negative and never equal the int on the right.
    EXPECT_EQ(static_cast<unsigned char>(text[5]), 'e' | 0x80);
    char empty[] = "";
    CStringToOS9String(empty);
    EXPECT_EQ(empty[0], '\0');

    // The name ends with the character that has the high bit set, which is returned without that
    // bit; the x and y after it are leftovers and must not appear.
    const unsigned char field[29] = {'C', 'M', 'D', 'S' | 0x80, 'x', 'y'};
    EXPECT_EQ(OS9StringToCString(field, sizeof field), "CMDS");
    const unsigned char zeroEnded[29] = {'a', 'b', 0, 'c' | 0x80};
    EXPECT_EQ(OS9StringToCString(zeroEnded, sizeof zeroEnded), "ab");
    const unsigned char blank[29] = {0};
    EXPECT_EQ(OS9StringToCString(blank, sizeof blank), "");
    // With neither a marked character nor a zero, only the field size stops the scan, so all 29
    // bytes are returned and nothing past them is read.
    unsigned char unterminated[29];
    std::memset(unterminated, 'z', sizeof unterminated);
    EXPECT_EQ(OS9StringToCString(unterminated, sizeof unterminated), std::string(29, 'z'));
}

TEST(NameConversions, DiskBasicFields) {
    // These fields are padded with spaces and have no terminating zero, so the checks below build
    // strings with explicit lengths of 8 and 3.
    unsigned char name[8], ext[3];
    CStringToDECBString(name, ext, "HELLO.BAS");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 8), "HELLO   ");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ext), 3), "BAS");
    EXPECT_EQ(DECBStringToCString(name, ext), "HELLO.BAS");

    CStringToDECBString(name, ext, "README");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ext), 3), "   ");
    EXPECT_EQ(DECBStringToCString(name, ext), "README");

    const unsigned char allSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const unsigned char blankExt[3] = {' ', ' ', ' '};
    EXPECT_EQ(DECBStringToCString(allSpaces, blankExt), "");
    // Only trailing spaces are padding: the one between a and b stays, and case is kept. The dot
    // is added because the extension is not blank.
    const unsigned char inner[8] = {'a', ' ', 'b', ' ', ' ', ' ', ' ', ' '};
    const unsigned char shortExt[3] = {'b', 'a', ' '};
    EXPECT_EQ(DECBStringToCString(inner, shortExt), "a b.ba");
}

TEST(BigEndianFields, ReadAndWrite) {
    unsigned char b[4] = {0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(int1(b), 0x12u);
    EXPECT_EQ(int2(b), 0x1234u);
    EXPECT_EQ(int3(b), 0x123456u);
    EXPECT_EQ(int4(b), 0x12345678u);
    unsigned char out[4] = {};
    // A three-byte store writes the most significant byte first, so AB lands in out[0] and EF in
    // out[2]. The same buffer is reused below, each read covering just the bytes written before
    // it.
    _int3(0xABCDEF, out);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[2], 0xEF);
    _int4(0x01020304, out);
    EXPECT_EQ(int4(out), 0x01020304u);
    _int2(0xBEEF, out);
    EXPECT_EQ(int2(out), 0xBEEFu);
}

TEST(Os9Dates, SourceDateEpochRules) {
    {
        SourceDateEpoch epoch("0");
        EXPECT_EQ(GetSafeTimestamp(), 0);
        // Filled with nines so that a byte the conversion fails to write is noticed.
        unsigned char field[5] = {9, 9, 9, 9, 9};
        UnixToOS9Time(1700000000, field); // the argument is not used
        // Year since 1900, month and day counted from 1, then hour and minute. There is no byte
        // for seconds.
        const unsigned char expected[5] = {70, 1, 1, 0, 0};
        EXPECT_EQ(std::memcmp(field, expected, 5), 0);
    }
    {
        SourceDateEpoch epoch("1715953500"); // 2024-05-17 13:45 UTC
        unsigned char field[5] = {};
        UnixToOS9Time(0, field);
        const unsigned char expected[5] = {124, 5, 17, 13, 45};
        EXPECT_EQ(std::memcmp(field, expected, 5), 0);
    }
    // A value that is negative, has trailing characters or overflows is ignored as a whole, not
    // used in part: 12abc does not become 12. The time passed as an argument then counts again.
    for (const char* invalid : {"-5", "12abc", "", "99999999999999999999999"}) {
        SourceDateEpoch epoch(invalid);
        EXPECT_NE(GetSafeTimestamp(), 0) << invalid;
        unsigned char field[5] = {};
        UnixToOS9Time(86400 + 43200, field); // noon of 1970-01-02, the same day in any zone
        EXPECT_EQ(field[0], 70);
        EXPECT_EQ(field[2], 2);
    }
}

TEST(ImagePathNames, Os9Form) {
    Os9PathName p;
    ASSERT_EQ(SplitOs9PathName("disk.dsk,CMDS/shell", p), 0);
    EXPECT_EQ(p.image, "disk.dsk");
    EXPECT_EQ(p.path, "CMDS/shell");
    EXPECT_FALSE(p.wholeDisk);

    // Leading slashes are dropped and a second comma ends the path, so the rest of the text is
    // ignored.
    ASSERT_EQ(SplitOs9PathName("disk.dsk,//CMDS,ignored", p), 0);
    EXPECT_EQ(p.path, "CMDS");
    ASSERT_EQ(SplitOs9PathName("disk.dsk,", p), 0);
    EXPECT_EQ(p.path, ".");
    ASSERT_EQ(SplitOs9PathName("disk.dsk,///", p), 0);
    EXPECT_EQ(p.path, "");
    ASSERT_EQ(SplitOs9PathName("disk.dsk,@", p), 0);
    EXPECT_TRUE(p.wholeDisk);
    // The comma is what marks a path into an image, so a plain host file name is refused, and so
    // is a text with nothing before its first comma.
    EXPECT_EQ(SplitOs9PathName("disk.dsk", p), 215);
    EXPECT_EQ(SplitOs9PathName(",,", p), 215);
}

TEST(ImagePathNames, DiskBasicForm) {
    DecbPathName p;
    ASSERT_EQ(SplitDecbPathName("disk.dsk,/HELLO.BAS", p), 0);
    EXPECT_EQ(p.image, "disk.dsk");
    EXPECT_EQ(p.file, "HELLO.BAS");
    EXPECT_FALSE(p.hdbdos);
    EXPECT_EQ(p.base(), 0u);

    // Nothing after the comma means the whole disk here, whereas the OS-9 form turns it into a dot
    // and needs an @ for that.
    ASSERT_EQ(SplitDecbPathName("hd.img,", p), 0);
    EXPECT_TRUE(p.wholeDisk);
    EXPECT_EQ(SplitDecbPathName("disk.dsk,ABCDEFGHIJKLM", p), 215); // 13 characters
    EXPECT_EQ(SplitDecbPathName("disk.dsk", p), 215);

    // A colon and number select one disk among several stored back to back, each 35 * 18 * 256 =
    // 161280 bytes long. The name has 15 characters, so the length limit that refused 13 above
    // does not apply in this form.
    ASSERT_EQ(SplitDecbPathName("hd.img,A LONG NAME.TXT:3", p), 0);
    EXPECT_EQ(p.file, "A LONG NAME.TXT");
    EXPECT_TRUE(p.hdbdos);
    EXPECT_EQ(p.diskNumber, 3u);
    EXPECT_EQ(p.base(), 3u * 161280);

    // The number after the plus counts 256-byte sectors and may be hexadecimal or decimal: 0x10
    // adds 16 * 256 = 4096 bytes to the start of disk 2, giving 326656.
    ASSERT_EQ(SplitDecbPathName("hd.img,X:2+0x10", p), 0);
    EXPECT_EQ(p.extraOffset, 16u * 256);
    EXPECT_EQ(p.base(), 2u * 161280 + 4096);
    ASSERT_EQ(SplitDecbPathName("hd.img,X:0+5", p), 0);
    EXPECT_EQ(p.base(), 5u * 256);
    // A disk number too large to represent is an error, rather than wrapping round to some other
    // disk.
    EXPECT_EQ(SplitDecbPathName("hd.img,X:99999999999999999999999", p), 215);
}
