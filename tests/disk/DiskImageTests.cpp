// Container identification, opening and sector access of linear images (raw, JVC, VDK).
#include "DiskFixtures.h"
#include "disk/include/diskimage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value. A failed call is therefore logged with its path and the test goes on; format
// starts at -1 so that an untouched result is not an uninitialised read.
int identify(const std::string& path) {
    int format = -1;
    EXPECT_EQ(_diskimage_identify(path.c_str(), &format), 0) << path;
    return format;
}

// Opens an image for the duration of a test.
struct OpenImage {
    // Owned by this object. It stays null when nothing was opened, which the destructor relies on.
    DiskImage* image = nullptr;
    int result = 0;
    // The result is stored rather than asserted, so a test can open an image it expects to be
    // refused. Tests that go on to use the image must check result first.
    OpenImage(const std::string& path, int mode) { result = _diskimage_open(&image, path.c_str(), mode); }
    // The tests declare their TempDir before this object, and C++ destroys locals in reverse
    // order, so the image is closed before its folder is removed.
    ~OpenImage() {
        if (image)
            _diskimage_close(image);
    }
    DiskGeometry geometry() const {
        DiskGeometry g;
        EXPECT_EQ(_diskimage_query_geometry(image, &g), 0);
        return g;
    }
};

// length goes in as the buffer's capacity and comes back as the sector's size; 1024 bytes is
// enough for size code 3 (128 << 3). Shrinking the buffer to it means that comparing the result
// with a Bytes(256, x) also checks the sector length. Pass the error code as expected when a
// refusal is the point of the call.
Bytes readSector(DiskImage* image, unsigned c, unsigned h, unsigned s, int expected = 0) {
    Bytes buffer(1024);
    size_t length = buffer.size();
    EXPECT_EQ(_diskimage_read_sector(image, c, h, s, buffer.data(), &length), expected)
        << "c" << c << " h" << h << " s" << s;
    buffer.resize(length);
    return buffer;
}

// Fills each 256-byte unit so that its first byte tells which unit was read: byte i of unit u is
// (u * 7 + i) modulo 256. Unit 40 starts with 280 - 256 = 24. As 7 is odd, first bytes repeat only
// after 256 units, so an offset wrong by a few sectors or tracks shows up at once.
Bytes numberedUnits(size_t units) {
    Bytes data(units * 256);
    for (size_t u = 0; u < units; ++u)
        for (size_t i = 0; i < 256; ++i)
            data[u * 256 + i] = static_cast<unsigned char>(u * 7 + i);
    return data;
}

} // namespace

TEST(Identify, FormatsByHeaderAndLength) {
    TempDir dir;
    writeFile(dir.file("raw.dsk"), rawDecbDisk());
    // 161281 is 35 * 18 * 256 + 1. The one byte left over after whole 256-byte units is what makes
    // the file look like a JVC image with a one-byte header.
    Bytes jvc(161281, 0);
    jvc[0] = 18;
    writeFile(dir.file("jvc.dsk"), jvc);
    writeFile(dir.file("vdk.vdk"), vdkImage(40, 1, 18, false));
    DmkSpec dmk;
    dmk.tracks = {standardTrack(0, 0)};
    writeFile(dir.file("image.dmk"), dmkImage(dmk));
    SdfSpec sdf;
    sdf.tracks = {standardTrack(0, 0)};
    writeFile(dir.file("image.sdf"), sdfImage(sdf));
    Bytes odd(161281, 0); // header byte 0 = 0 sectors per track: nothing fits
    writeFile(dir.file("odd.bin"), odd);

    EXPECT_EQ(identify(dir.file("raw.dsk")), kFormatRaw);
    EXPECT_EQ(identify(dir.file("jvc.dsk")), kFormatJVC);
    EXPECT_EQ(identify(dir.file("vdk.vdk")), kFormatVDK);
    EXPECT_EQ(identify(dir.file("image.dmk")), kFormatDMK);
    EXPECT_EQ(identify(dir.file("image.sdf")), kFormatSDF);
    EXPECT_EQ(identify(dir.file("odd.bin")), kFormatUnknown);

    // The same answers from bytes already in memory.
    for (const char* name : {"raw.dsk", "jvc.dsk", "vdk.vdk", "image.dmk", "image.sdf", "odd.bin"}) {
        // The second argument is the number of bytes at hand and the third the length of the whole
        // file. They are equal here, but differ in the calls below, where the length still has to
        // count towards the answer.
        const Bytes bytes = readFile(dir.file(name));
        EXPECT_EQ(_diskimage_identify_bytes(bytes.data(), bytes.size(), bytes.size()),
                  identify(dir.file(name)))
            << name;
    }
    // Fewer than 16 bytes at hand are zero-padded, as a short file's header is.
    EXPECT_EQ(_diskimage_identify_bytes(jvc.data(), 1, jvc.size()), kFormatJVC);
    // With no header bytes at all the pointer may be null; a length of one whole 256-byte unit is
    // enough for a raw image.
    EXPECT_EQ(_diskimage_identify_bytes(nullptr, 0, 256), kFormatRaw);

    // An unidentified file must fail to open with 249 and leave the caller's pointer null, so
    // there is nothing to close.
    OpenImage unknown(dir.file("odd.bin"), kImageRead);
    EXPECT_EQ(unknown.result, 249);
    EXPECT_EQ(unknown.image, nullptr);
}

TEST(Identify, OneByteJvcHeaderGeometry) {
    TempDir dir;
    Bytes header = {18};
    // 630 units are 35 cylinders of 18 sectors, the cylinder count that the geometry below must
    // derive from the file length, since the header gives only the sectors per track.
    writeFile(dir.file("jvc.dsk"), jvcImage(header, numberedUnits(630)));
    OpenImage open(dir.file("jvc.dsk"), kImageRead);
    ASSERT_EQ(open.result, 0);
    DiskGeometry g = open.geometry();
    EXPECT_EQ(g.format, kFormatJVC);
    EXPECT_EQ(g.cylinders, 35u);
    EXPECT_EQ(g.sides, 1u);
    EXPECT_EQ(g.sectorsPerTrack, 18u);
    EXPECT_EQ(g.sectorSize, 256u);
    EXPECT_EQ(g.firstSector, 1u);
    EXPECT_FALSE(g.raw);
    // (cylinder 2, sector 5) is unit 2 * 18 + 4, one byte after the header.
    Bytes sector = readSector(open.image, 2, 0, 5);
    EXPECT_EQ(sector[0], static_cast<unsigned char>(40 * 7));
    // One step past each limit in turn: cylinders run 0 to 34, the only side is 0 and sectors run
    // 1 to 18. Each must give 241 and not wrap into a neighbouring sector.
    readSector(open.image, 35, 0, 1, 241);
    readSector(open.image, 0, 1, 1, 241);
    readSector(open.image, 0, 0, 19, 241);
}

// Separates caller mistakes (187 for a null argument) from host failures: 216 for a missing file
// and 214 for a directory. Identifying and opening must agree on the directory.
TEST(Identify, BadArgumentsAndHostErrors) {
    TempDir dir;
    int format = 0;
    EXPECT_EQ(_diskimage_identify(nullptr, &format), 187);
    EXPECT_EQ(_diskimage_identify(dir.path().c_str(), nullptr), 187);
    EXPECT_EQ(_diskimage_identify(dir.file("missing").c_str(), &format), 216);
    EXPECT_EQ(_diskimage_identify(dir.path().c_str(), &format), 214);

    DiskImage* image = nullptr;
    EXPECT_EQ(_diskimage_open(nullptr, "x", kImageRead), 187);
    EXPECT_EQ(_diskimage_open(&image, nullptr, kImageRead), 187);
    writeFile(dir.file("raw.dsk"), rawDecbDisk());
    // Mode 0 asks for neither reading nor writing, so even a valid image is refused with 203.
    EXPECT_EQ(_diskimage_open(&image, dir.file("raw.dsk").c_str(), 0), 203);
    EXPECT_EQ(_diskimage_open(&image, dir.path().c_str(), kImageRead), 214);
    EXPECT_EQ(_diskimage_close(nullptr), 187);
}

// A plain open of a FIFO for reading waits until a writer appears, and none ever does here, so a
// regression may show as a hanging test rather than a failed one. The link points to a valid raw
// image, which proves that it is the link itself that is refused.
TEST(Identify, RefusesFifosAndSymbolicLinksWithoutBlocking) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    writeFile(dir.file("raw.dsk"), rawDecbDisk());
    ASSERT_EQ(symlink(dir.file("raw.dsk").c_str(), dir.file("link.dsk").c_str()), 0);
    int format = 0;
    EXPECT_EQ(_diskimage_identify(dir.file("fifo").c_str(), &format), 214);
    EXPECT_EQ(_diskimage_identify(dir.file("link.dsk").c_str(), &format), 214);
    DiskImage* image = nullptr;
    EXPECT_EQ(_diskimage_open(&image, dir.file("fifo").c_str(), kImageRead | kImageWrite), 214);
    EXPECT_EQ(_diskimage_open(&image, dir.file("link.dsk").c_str(), kImageRead), 214);
    EXPECT_EQ(image, nullptr);
}

TEST(RawImage, ReadsWritesAndGrows) {
    TempDir dir;
    const std::string path = dir.file("raw.dsk");
    // 720 units are 40 cylinders of 18 sectors, so cylinder 40 is the first one past the end.
    writeFile(path, numberedUnits(720));
    OpenImage open(path, kImageRead | kImageWrite);
    ASSERT_EQ(open.result, 0);
    DiskGeometry g = open.geometry();
    EXPECT_TRUE(g.raw);
    EXPECT_EQ(g.sectorCount, 720u);

    // Unit u is (u / 18, 0, u % 18 + 1).
    EXPECT_EQ(readSector(open.image, 1, 0, 3)[0], static_cast<unsigned char>(20 * 7));
    readSector(open.image, 0, 1, 1, 241); // side 1 of a single-sided raw image
    readSector(open.image, 0, 0, 0, 241);
    readSector(open.image, 0, 0, 19, 241);
    readSector(open.image, 40, 0, 1, 241); // past the end

    // Writing (cylinder 40, sector 18) appends 17 zero-filled slots, then the sector.
    Bytes data(256, 0xA5);
    // The target is unit 40 * 18 + 17 = 737, so the image must grow from 720 to 738 units. Units
    // 720 to 736 are the gap that has to be zero-filled.
    ASSERT_EQ(_diskimage_write_sector(open.image, 40, 0, 18, data.data(), data.size()), 0);
    EXPECT_EQ(open.geometry().sectorCount, 738u);
    // The file is read while the image is still open, so the write must have reached it without
    // waiting for the close.
    Bytes file = readFile(path);
    ASSERT_EQ(file.size(), 738u * 256);
    for (size_t i = 720 * 256; i < 737 * 256; ++i)
        ASSERT_EQ(file[i], 0) << i;
    EXPECT_EQ(file[737 * 256], 0xA5);
    EXPECT_EQ(readSector(open.image, 40, 0, 1), Bytes(256, 0));

    // A sector write of the wrong length, and a small buffer.
    EXPECT_EQ(_diskimage_write_sector(open.image, 0, 0, 1, data.data(), 255), 187);
    // A buffer that is too small is refused with 187, but length still comes back as 256, which
    // tells the caller how much room to provide.
    Bytes small(128);
    size_t length = small.size();
    EXPECT_EQ(_diskimage_read_sector(open.image, 0, 0, 1, small.data(), &length), 187);
    EXPECT_EQ(length, 256u);
}

// Access modes are enforced per operation with 203, in both directions. The growth limit is tested
// at cylinder 932067, sector 11: 932067 * 18 + 10 = 16777216, which is 2 to the power 24.
TEST(RawImage, GrowthLimitAndModes) {
    TempDir dir;
    const std::string path = dir.file("raw.dsk");
    writeFile(path, numberedUnits(18));
    Bytes data(256, 1);
    {
        OpenImage readOnly(path, kImageRead);
        ASSERT_EQ(readOnly.result, 0);
        EXPECT_EQ(_diskimage_write_sector(readOnly.image, 0, 0, 1, data.data(), 256), 203);
    }
    {
        OpenImage writeOnly(path, kImageWrite);
        ASSERT_EQ(writeOnly.result, 0);
        Bytes buffer(256);
        size_t length = buffer.size();
        EXPECT_EQ(_diskimage_read_sector(writeOnly.image, 0, 0, 1, buffer.data(), &length), 203);
        // Unit 16777216 lies beyond the largest raw image.
        EXPECT_EQ(_diskimage_write_sector(writeOnly.image, 932067, 0, 11, data.data(), 256), 248);
    }
    // Neither refused write may change the file. This matters most for the oversized one, which
    // would otherwise have left gigabytes of zero filling behind.
    EXPECT_EQ(readFile(path).size(), 18u * 256);
}

// The first read fails because unit 18 is past the end of an 18-unit file. After the file is
// rewritten with 36 units the same open image must find it, so the sector count from the time of
// opening cannot be relied on for later reads.
TEST(RawImage, SeesGrowthByAnotherWriter) {
    TempDir dir;
    const std::string path = dir.file("raw.dsk");
    writeFile(path, numberedUnits(18));
    OpenImage open(path, kImageRead);
    ASSERT_EQ(open.result, 0);
    readSector(open.image, 1, 0, 1, 241);
    writeFile(path, numberedUnits(36));
    EXPECT_EQ(readSector(open.image, 1, 0, 1)[0], static_cast<unsigned char>(18 * 7));
}

TEST(RawImage, ShortFirstTrack) {
    // LSN0 without the signature, 18 sectors per track in both fields, track-0 sectors 10,
    // total 10 + 18 * 2; the file keeps track 0 at 18 slots: 18 + 36 units.
    TempDir dir;
    // The numbered pattern covers all 54 slots, then LSN0 is cleared so that only the fields set
    // below have a value. Since the fields are big-endian and the values small, setting each low
    // byte is enough.
    Bytes image = numberedUnits(54);
    std::memset(image.data(), 0, 256);
    image[2] = 46;  // total sectors
    image[18] = 18; // sectors per track (17-18)
    image[73] = 18; // option copy (72-73)
    image[75] = 10; // track-0 sectors (74-75)
    writeFile(dir.file("short.dsk"), image);
    OpenImage open(dir.file("short.dsk"), kImageRead | kImageWrite);
    ASSERT_EQ(open.result, 0);
    // 46 is 10 sectors on track 0 plus 2 * 18 on the others. The 8 padding slots take up room in
    // the file but are not counted as sectors.
    EXPECT_EQ(open.geometry().sectorCount, 46u);
    readSector(open.image, 0, 0, 11, 241); // a padding slot
    EXPECT_EQ(readSector(open.image, 0, 0, 10)[0], static_cast<unsigned char>(9 * 7));
    EXPECT_EQ(readSector(open.image, 1, 0, 1)[0], static_cast<unsigned char>(18 * 7)); // file offset 18 * 256
    EXPECT_EQ(readSector(open.image, 2, 0, 18)[0], static_cast<unsigned char>(53 * 7));

    // With the signature the fields move by one byte and a sector-size field of 2 ends the test.
    image[96] = 'T', image[97] = 'a', image[98] = 'r', image[99] = 'n';
    // The option copy moves from 72-73 to 73-74 and the track-0 count from 74-75 to 75-76, so the
    // old low bytes are cleared as they become high bytes. The total and the field at 17-18 stay
    // where they were.
    image[73] = 0, image[74] = 18, image[75] = 0, image[76] = 10;
    writeFile(dir.file("tarn.dsk"), image);
    {
        OpenImage tarn(dir.file("tarn.dsk"), kImageRead);
        ASSERT_EQ(tarn.result, 0);
        EXPECT_EQ(tarn.geometry().sectorCount, 46u);
    }
    // With this value the short first track is no longer recognised: all 54 units count, and
    // sector 11 of track 0, a padding slot before, reads as unit 10.
    image[105] = 2;
    writeFile(dir.file("tarn2.dsk"), image);
    OpenImage big(dir.file("tarn2.dsk"), kImageRead);
    ASSERT_EQ(big.result, 0);
    EXPECT_EQ(big.geometry().sectorCount, 54u);
    EXPECT_EQ(readSector(big.image, 0, 0, 11)[0], static_cast<unsigned char>(10 * 7));
}

// The header length is not stored; it is the remainder of the file length modulo 256. That is why
// every case has data that is a whole number of 256-byte units, including 40 * 16 * 128 = 320 *
// 256 for the small sectors.
TEST(JvcImage, HeaderFieldsAndValidity) {
    // dataBytes excludes the header. In the attribute cases each sector takes 257 bytes, so 256 *
    // 257 holds 256 sectors: 16 whole tracks of 16, but 14 tracks of 18 with 4 sectors left over.
    // For the numbering case, 60 + 200 - 1 = 259 no longer fits in a byte.
    struct Case {
        Bytes header;
        size_t dataBytes;
        int format;
    } cases[] = {
        {{18, 2}, 80 * 2 * 18 * 256, kFormatJVC},         // double-sided
        {{18, 1, 1, 0}, 35 * 18 * 256, kFormatJVC},       // sectors numbered from 0
        {{16, 1, 0}, 40 * 16 * 128, kFormatJVC},          // 128-byte sectors
        {{18, 3}, 35 * 18 * 256, kFormatUnknown},         // three sides
        {{18, 1, 4}, 35 * 18 * 256, kFormatUnknown},      // size code 4
        {{200, 1, 1, 60}, 2 * 200 * 256, kFormatUnknown}, // sector numbers past 255
        {{18}, 17 * 256, kFormatUnknown},                 // less than one track
        {{18, 1, 1, 1, 1}, 256 * 257, kFormatUnknown},    // attributes need whole tracks
        {{16, 1, 1, 1, 1}, 256 * 257, kFormatJVC},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFile(dir.file("x.jvc"), jvcImage(c.header, Bytes(c.dataBytes, 0xE5)));
        EXPECT_EQ(identify(dir.file("x.jvc")), c.format) << "header size " << c.header.size();
    }

    writeFile(dir.file("ds.jvc"), jvcImage({18, 2}, numberedUnits(80 * 2 * 18)));
    OpenImage ds(dir.file("ds.jvc"), kImageRead);
    ASSERT_EQ(ds.result, 0);
    EXPECT_EQ(ds.geometry().cylinders, 80u);
    EXPECT_EQ(ds.geometry().sides, 2u);
    // (cylinder 1, side 1, sector 1) is unit 18 * (1 * 2 + 1).
    EXPECT_EQ(readSector(ds.image, 1, 1, 1)[0], static_cast<unsigned char>(54 * 7));

    writeFile(dir.file("zero.jvc"), jvcImage({18, 1, 1, 0}, numberedUnits(35 * 18)));
    OpenImage zero(dir.file("zero.jvc"), kImageRead);
    ASSERT_EQ(zero.result, 0);
    EXPECT_EQ(zero.geometry().firstSector, 0u);
    EXPECT_EQ(readSector(zero.image, 0, 0, 0)[0], 0);
    // Numbering starts at 0, so the 18 sectors are 0 to 17 and 18 is already outside the track.
    readSector(zero.image, 0, 0, 18, 241);
}

TEST(JvcImage, SectorAttributes) {
    // 16 cylinders of 16 sectors (so that the data is a whole number of 256-byte units and
    // the header length follows from the file length); each sector follows its attribute byte.
    TempDir dir;
    Bytes header = {16, 1, 1, 1, 1};
    Bytes data;
    for (unsigned c = 0; c < 16; ++c)
        for (unsigned s = 1; s <= 16; ++s) {
            unsigned char attribute = 0;
            if (c == 0 && s == 2)
                attribute = 0x10; // absent
            if (c == 0 && s == 3)
                attribute = 0x08; // CRC error
            if (c == 1 && s == 4)
                attribute = 0x20; // deleted data
            // The attribute byte comes straight before its sector, giving a stride of 257 bytes.
            // The absent sector still takes up its full slot, so later offsets do not shift.
            data.push_back(attribute);
            Bytes sector = sectorPattern(c, 0, s);
            data.insert(data.end(), sector.begin(), sector.end());
        }
    const std::string path = dir.file("attr.jvc");
    writeFile(path, jvcImage(header, data));
    OpenImage open(path, kImageRead | kImageWrite);
    ASSERT_EQ(open.result, 0);
    // 255 and not 256, because the sector marked absent is left out of the count.
    EXPECT_EQ(open.geometry().sectorCount, 255u);
    EXPECT_EQ(open.geometry().cylinders, 16u);
    EXPECT_EQ(readSector(open.image, 0, 0, 1), sectorPattern(0, 0, 1));
    // Three outcomes to tell apart: an absent sector gives 241, one with a CRC error gives 243 but
    // still delivers its data, and a deleted one reads normally.
    readSector(open.image, 0, 0, 2, 241);
    EXPECT_EQ(readSector(open.image, 0, 0, 3, 243), sectorPattern(0, 0, 3));
    EXPECT_EQ(readSector(open.image, 1, 0, 4), sectorPattern(1, 0, 4));

    // Writing the sector with the CRC error clears the mark in its attribute byte.
    Bytes fresh(256, 0x5A);
    ASSERT_EQ(_diskimage_write_sector(open.image, 0, 0, 3, fresh.data(), fresh.size()), 0);
    EXPECT_EQ(readSector(open.image, 0, 0, 3), fresh);
    Bytes file = readFile(path);
    // Skips the 5-byte header and the slots of sectors 1 and 2: 5 + 2 * 257 = 519. The sector data
    // begins one byte later.
    const size_t attributeOffset = 5 + 2 * 257;
    EXPECT_EQ(file[attributeOffset], 0);
    EXPECT_EQ(file[attributeOffset + 1], 0x5A);
}

TEST(VdkImage, RecognisedBeforeJvcAndWriteProtection) {
    TempDir dir;
    writeFile(dir.file("wp.vdk"), vdkImage(40, 1, 18, true, 0x11));
    writeFile(dir.file("rw.vdk"), vdkImage(40, 2, 18, false, 0x22));
    Bytes data(256, 0x33);
    {
        OpenImage wp(dir.file("wp.vdk"), kImageRead | kImageWrite);
        ASSERT_EQ(wp.result, 0);
        DiskGeometry g = wp.geometry();
        EXPECT_EQ(g.format, kFormatVDK);
        EXPECT_EQ(g.cylinders, 40u);
        EXPECT_EQ(g.sectorsPerTrack, 18u);
        EXPECT_TRUE(g.writeProtected);
        EXPECT_EQ(readSector(wp.image, 39, 0, 18), Bytes(256, 0x11));
        // The image was opened for writing without error; the protection flag in the header only
        // takes effect at the write, with 242 instead of the 203 of a wrong mode.
        EXPECT_EQ(_diskimage_write_sector(wp.image, 0, 0, 1, data.data(), data.size()), 242);
    }
    OpenImage rw(dir.file("rw.vdk"), kImageRead | kImageWrite);
    ASSERT_EQ(rw.result, 0);
    ASSERT_EQ(_diskimage_write_sector(rw.image, 1, 1, 2, data.data(), data.size()), 0);
    Bytes file = readFile(dir.file("rw.vdk"));
    // Cylinder 1, side 1 is track 1 * 2 + 1 = 3, and sector 2 has index 1, so the data starts at
    // 12 + 55 * 256 = 14092. Cylinder 0 side 1 or a forgotten header would miss this byte.
    EXPECT_EQ(file[12 + (18 * 3 + 1) * 256], 0x33);
    readSector(rw.image, 40, 0, 1, 241);
}
