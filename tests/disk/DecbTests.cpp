// The Disk BASIC layer on disks built here: allocation, transfer, directory edits, HDB-DOS
// addressing and refusals.
#include "DiskFixtures.h"
#include "disk/include/cocofields.h"
#include "disk/include/decbpath.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

constexpr size_t kMap = (17 * 18 + 1) * 256;       // track 17 sector 2
constexpr size_t kDirectory = (17 * 18 + 2) * 256; // track 17 sector 3

// Two granules share a track, and track 17 is left out: granule 32 starts at 16 * 4608 = 73728,
// but granule 34 at 18 * 4608 = 82944.
size_t granuleOffset(unsigned g) {
    return size_t(g / 2 + (g > 33 ? 1 : 0)) * 4608 + size_t(g % 2) * 2304;
}

// Puts an entry into a disk built in memory.
void putEntry(Bytes& disk, unsigned index, const char* name, unsigned firstGranule, unsigned lastBytes,
              unsigned char type = 0, unsigned char ascii = 0, size_t base = 0) {
    // Only the directory entry is written. The caller sets the map bytes that make up the file's
    // chain, and can set broken ones on purpose. A nonzero base addresses a disk that starts
    // further into the image.
    unsigned char* e = &disk[base + kDirectory + index * 32];
    std::memset(e, 0, 32);
    CStringToDECBString(e, e + 8, name);
    e[11] = type;
    e[12] = ascii;
    e[13] = static_cast<unsigned char>(firstGranule);
    _int2(lastBytes, e + 14);
}

// The term i * 31 alone would repeat every 256 bytes. Adding i / 251 makes neighbouring sectors
// differ at each position, so swapped or repeated sectors show up; the seed tells files apart.
Bytes pattern(size_t n, unsigned seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return b;
}

// Each test starts from its own directory holding a freshly written blank disk. The helpers go
// through the layer, while disk() reads the image file itself, so tests can check what really
// reached it.
class DecbDisk : public ::testing::Test {
  protected:
    TempDir dir;
    // Must stay declared after dir, because members are initialised in declaration order and this
    // one calls dir.file().
    std::string image = dir.file("disk.dsk");

    void SetUp() override { writeFile(image, rawDecbDisk()); }
    // With an empty file name this yields the image path and a bare comma, the form that addresses
    // the whole disk.
    std::string name(const std::string& file) const { return image + "," + file; }
    Bytes disk() const { return readFile(image); }

    // Creates a file with the given content and closes it.
    void create(const std::string& file, const Bytes& content, int mode = kDecbWrite) {
        DecbPath* path = nullptr;
        ASSERT_EQ(_decb_create(&path, name(file).c_str(), mode, 2, 0), 0) << file;
        uint32_t count = uint32_t(content.size());
        // Empty content skips the write but still leaves a file: creating it already takes a
        // directory entry and one granule.
        if (!content.empty()) {
            ASSERT_EQ(_decb_write(path, content.data(), &count), 0);
            ASSERT_EQ(count, content.size());
        }
        ASSERT_EQ(_decb_close(path), 0);
    }

    // Reads a whole file through the layer.
    Bytes read(const std::string& file, int* result = nullptr) {
        DecbPath* path = nullptr;
        int e = _decb_open(&path, name(file).c_str(), kDecbRead);
        // Callers that expect the open to fail pass result and get the error code; the bytes
        // returned are then empty.
        if (result)
            *result = e;
        if (e)
            return {};
        uint32_t size = 0;
        EXPECT_EQ(_decb_gs_size(path, &size), 0);
        // The buffer is ten bytes larger than the file, so the read must stop at the file's end by
        // itself and report the shorter count.
        Bytes content(size + 10);
        uint32_t count = uint32_t(content.size());
        // An empty file is already at its end, so even the first read gives 211.
        EXPECT_EQ(_decb_read(path, content.data(), &count), size == 0 ? 211 : 0);
        EXPECT_EQ(count, size);
        content.resize(count);
        uint32_t more = 10;
        EXPECT_EQ(_decb_read(path, content.data(), &more), 211);
        EXPECT_EQ(more, 0u);
        EXPECT_EQ(_decb_close(path), 0);
        return content;
    }
};

} // namespace

TEST_F(DecbDisk, FiveCreatesTakeGranulesNearTheDirectoryTrack) {
    const char* names[] = {"A", "B.BIN", "C.TXT", "D", "E"};
    for (const char* n : names)
        create(n, {});
    const Bytes d = disk();
    // The search starts at granule 34, the first one after the directory track, takes its partner
    // 35, then the pair below, then the pair above.
    const unsigned expected[] = {34, 35, 32, 33, 36};
    for (int i = 0; i < 5; ++i) {
        const unsigned char* e = &d[kDirectory + i * 32];
        EXPECT_EQ(e[13], expected[i]) << names[i];
        EXPECT_EQ(int2(e + 14), 0u);
        // An empty file ends its chain with 0xC1, one sector, and has 0 bytes in that sector: 0 *
        // 256 + 0 = 0 bytes.
        EXPECT_EQ(d[kMap + expected[i]], 0xC1);
    }
    EXPECT_EQ(d[kMap + 37], 0xFF);
    EXPECT_EQ(d[kDirectory + 5 * 32], 0xFF); // the next entry is still unused
    EXPECT_EQ(read("A").size(), 0u);
}

TEST_F(DecbDisk, OneGranuleHoldsExactly2304Bytes) {
    const Bytes content = pattern(2304);
    create("FULL.BIN", content);
    Bytes d = disk();
    // 0xC9 ends the chain with nine sectors used. The last one is full and is counted as 256
    // bytes, so the size is 8 * 256 + 256 = 2304.
    EXPECT_EQ(d[kMap + 34], 0xC9);
    EXPECT_EQ(int2(&d[kDirectory + 14]), 256u);
    // A file that exactly fills its granule must not reserve the next one ahead of need.
    EXPECT_EQ(d[kMap + 35], 0xFF);
    EXPECT_EQ(Bytes(d.begin() + granuleOffset(34), d.begin() + granuleOffset(34) + 2304), content);
    EXPECT_EQ(read("FULL.BIN"), content);

    // One byte more than a granule: the chain becomes 35 to 32, with one sector holding one byte
    // in the second.
    const Bytes longer = pattern(2305, 2);
    create("MORE.BIN", longer);
    d = disk();
    const unsigned char* e = &d[kDirectory + 32];
    EXPECT_EQ(e[13], 35);
    EXPECT_EQ(d[kMap + 35], 32); // continues in the next granule found near it
    EXPECT_EQ(d[kMap + 32], 0xC1);
    EXPECT_EQ(int2(e + 14), 1u);
    EXPECT_EQ(read("MORE.BIN"), longer);
}

TEST_F(DecbDisk, WritesInPiecesAppendAndOverwrite) {
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_create(&path, name("PIECES.DAT").c_str(), kDecbRead | kDecbWrite, 1, 0xFF), 0);
    // 7000 bytes fill three granules (6912 bytes) and leave 88 for a fourth, which gives the chain
    // of four checked below.
    const Bytes content = pattern(7000, 3);
    for (size_t at = 0; at < content.size(); at += 1000) {
        uint32_t count = uint32_t(std::min<size_t>(1000, content.size() - at));
        ASSERT_EQ(_decb_write(path, content.data() + at, &count), 0);
    }
    uint32_t size = 0;
    // The size is asked for while the path is still open, so it must already include the writes
    // just made.
    ASSERT_EQ(_decb_gs_size(path, &size), 0);
    EXPECT_EQ(size, 7000u);
    std::vector<unsigned> chain;
    ASSERT_EQ(_decb_gs_chain(path, chain), 0);
    EXPECT_EQ(chain, (std::vector<unsigned>{34, 35, 32, 33}));
    // Writing past the end is refused; writing at the end appends.
    path->position = 7001;
    uint32_t one = 1;
    EXPECT_EQ(_decb_write(path, "x", &one), 211);
    EXPECT_EQ(one, 0u);
    ASSERT_EQ(_decb_close(path), 0);

    Bytes expected = content;
    // Bytes 2300 to 2310 cross the boundary at 2304: four land in the first granule and seven in
    // the second. The size must not change, as the write stays inside the file.
    std::memcpy(&expected[2300], "overwritten", 11);
    ASSERT_EQ(_decb_open(&path, name("pieces.dat").c_str(), kDecbRead | kDecbWrite), 0);
    path->position = 2300;
    uint32_t count = 11;
    ASSERT_EQ(_decb_write(path, "overwritten", &count), 0);
    ASSERT_EQ(_decb_close(path), 0);
    EXPECT_EQ(read("PIECES.DAT"), expected);
    const Bytes d = disk();
    EXPECT_EQ(d[kDirectory + 11], 1);    // file type as given
    EXPECT_EQ(d[kDirectory + 12], 0xFF); // ASCII flag as given
}

TEST_F(DecbDisk, KillFreesTheWholeChain) {
    // 5000 bytes need three granules, 34, 35 and 32, so KEEP.BIN gets 33, between granules that
    // the kill will free.
    create("BIG.BIN", pattern(5000));
    create("KEEP.BIN", pattern(100, 4));
    ASSERT_EQ(disk()[kMap + 34], 35);
    ASSERT_EQ(_decb_kill(name("big.bin").c_str()), 0);
    const Bytes d = disk();
    // A kill marks the entry by zeroing its first byte, which sets it apart from the 0xFF of an
    // entry never used.
    EXPECT_EQ(d[kDirectory], 0x00);
    for (unsigned g : {34, 35, 32})
        EXPECT_EQ(d[kMap + g], 0xFF) << g;
    EXPECT_EQ(d[kMap + 33], 0xC1); // KEEP.BIN's granule stays
    int result = 0;
    read("BIG.BIN", &result);
    EXPECT_EQ(result, 216);
    EXPECT_EQ(read("KEEP.BIN"), pattern(100, 4));
    EXPECT_EQ(_decb_kill(name("BIG.BIN").c_str()), 216);
    EXPECT_EQ(_decb_kill(name("").c_str()), 215); // the whole disk is not a file
}

TEST_F(DecbDisk, FindsNamesInAnyCaseAndNamesWithoutExtension) {
    // Slots 0 to 2 stay at 0xFF, so the search has to look beyond unused entries to find these
    // two. One name is stored in lower case to show that the stored name's case does not matter
    // either.
    Bytes d = disk();
    putEntry(d, 3, "hello.bas", 10, 5);
    putEntry(d, 4, "NOEXT", 11, 7);
    d[kMap + 10] = 0xC1;
    d[kMap + 11] = 0xC1;
    writeFile(image, d);
    EXPECT_EQ(read("HELLO.BAS").size(), 5u);
    EXPECT_EQ(read("Hello.Bas").size(), 5u);
    EXPECT_EQ(read("noext").size(), 7u);
    // A trailing dot is not the same as having no extension, so this finds nothing.
    int result = 0;
    read("NOEXT.", &result);
    EXPECT_EQ(result, 216);
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_open(&path, (image + ",/HELLO.BAS").c_str(), kDecbRead), 0); // one leading slash dropped
    EXPECT_EQ(path->entryIndex, 3u);
    _decb_close(path);
}

TEST_F(DecbDisk, FullDirectoryRefusesCreateAndOpenFindsNothing) {
    Bytes d = disk();
    // There are 72 entries but only 68 granules, so the last four entries share granules 0 to 3
    // with earlier ones. That is harmless here, since no file is read.
    for (unsigned i = 0; i < 72; ++i) {
        putEntry(d, i, ("F" + std::to_string(i)).c_str(), i % 68, 1);
        d[kMap + i % 68] = 0xC1;
    }
    d[kMap + 67] = 0xFF; // a free granule remains, so only the directory is full
    writeFile(image, d);
    DecbPath* path = nullptr;
    // A full directory gives the same code, 248, as a disk without free granules.
    EXPECT_EQ(_decb_create(&path, name("NEW.BIN").c_str(), kDecbWrite, 2, 0), 248);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(_decb_open(&path, name("NEW.BIN").c_str(), kDecbRead), 216);
    // Neither the refused create nor the failed open may have written to the image.
    EXPECT_EQ(disk(), d);
}

TEST_F(DecbDisk, CreateOnAnExistingName) {
    create("DATA.BIN", pattern(3000));
    DecbPath* path = nullptr;
    // The name differs from the stored one only in case and still counts as existing.
    EXPECT_EQ(_decb_create(&path, name("data.bin").c_str(), kDecbWrite | kDecbNoReplace, 2, 0), 218);
    EXPECT_EQ(read("DATA.BIN"), pattern(3000));
    // Without "do not replace" the old file goes first, so its granules can be taken again.
    create("Data.Bin", pattern(10, 9));
    // The deleted entry is the first free slot, so the new file takes it.
    const Bytes d = disk();
    // The name is padded with blanks to eight characters plus three for the extension, and keeps
    // the case given to this create.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[kDirectory]), 11), "Data    Bin");
    EXPECT_EQ(d[kDirectory + 13], 34);
    EXPECT_EQ(d[kDirectory + 32], 0xFF);
    // The old file held granules 34 and 35. Ten bytes need just 34, so 35 must be free again.
    EXPECT_EQ(d[kMap + 35], 0xFF);
    EXPECT_EQ(read("DATA.BIN"), pattern(10, 9));
}

TEST_F(DecbDisk, CreateRefusesNamesThatDoNotFitTheEntry) {
    DecbPath* path = nullptr;
    // In turn: no name, nine characters before the dot, a five-character extension, an empty name
    // before the dot, two dots, and thirteen characters without a dot.
    for (const char* bad : {"", "NINECHARS", "A.BASIC", ".BAS", "A.B.C", "ABCDEFGHIJKLM"})
        EXPECT_EQ(_decb_create(&path, name(bad).c_str(), kDecbWrite, 0, 0), 215) << bad;
    // Without a comma there is nothing to separate the image from the file name.
    EXPECT_EQ(_decb_create(&path, "no comma", kDecbWrite, 0, 0), 215);
    EXPECT_EQ(disk(), rawDecbDisk());
}

TEST_F(DecbDisk, DiskFullLeavesTheMapAsItWas) {
    Bytes d = disk();
    for (unsigned g = 0; g < 68; ++g)
        d[kMap + g] = 0xC1;
    // One free granule is left, far from the usual start at 34, so the create has to search that
    // far and then uses up the last space.
    d[kMap + 20] = 0xFF;
    putEntry(d, 0, "OTHER", 0, 1);
    writeFile(image, d);
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_create(&path, name("GROW").c_str(), kDecbWrite, 2, 0), 0);
    EXPECT_EQ(path->entry[13], 20);
    // One byte more than granule 20 holds, so the write would need a second granule that does not
    // exist.
    const Bytes content = pattern(2305);
    uint32_t count = uint32_t(content.size());
    EXPECT_EQ(_decb_write(path, content.data(), &count), 248);
    EXPECT_EQ(count, 0u);
    // The refused write leaves the open path's map and entry as the create set them: a chain of
    // one sector with 0 bytes. The retry with 2304 bytes then succeeds on that same state.
    EXPECT_EQ(path->map[20], 0xC1);
    EXPECT_EQ(int2(path->entry + 14), 0u);
    count = 2304;
    EXPECT_EQ(_decb_write(path, content.data(), &count), 0);
    ASSERT_EQ(_decb_close(path), 0);
    EXPECT_EQ(read("GROW"), Bytes(content.begin(), content.begin() + 2304));

    // No free granule at all: creation is refused.
    EXPECT_EQ(_decb_create(&path, name("MORE").c_str(), kDecbWrite, 2, 0), 248);
}

TEST_F(DecbDisk, RenameChecksNamesAndDuplicates) {
    create("ONE.BAS", pattern(10));
    create("TWO.BAS", pattern(20));
    // The duplicate check ignores case, so two.bas collides with TWO.BAS.
    EXPECT_EQ(_decb_rename(name("ONE.BAS").c_str(), "two.bas"), 218);
    EXPECT_EQ(_decb_rename(name("ONE.BAS").c_str(), "TOOLONGNAME"), 215);
    EXPECT_EQ(_decb_rename(name("ONE.BAS").c_str(), ".BAS"), 215);
    EXPECT_EQ(_decb_rename("no comma", "X"), 215);
    EXPECT_EQ(_decb_rename(name("MISSING").c_str(), "X"), 216);
    // A file must not collide with itself, otherwise changing only the case of a name would be
    // refused.
    EXPECT_EQ(_decb_rename(name("ONE.BAS").c_str(), "one.bas"), 0); // its own name in other case
    unsigned char last[32];
    // This variant also hands back a 32-byte directory entry.
    ASSERT_EQ(_decb_rename_ex(name("ONE.BAS").c_str(), "THREE.TXT", last), 0);
    EXPECT_EQ(last[0], 0xFF); // entry 71, never used
    EXPECT_EQ(read("THREE.TXT"), pattern(10));
    int result = 0;
    read("ONE.BAS", &result);
    EXPECT_EQ(result, 216);
    EXPECT_EQ(disk()[kDirectory + 13], 34); // same entry, same granule
}

TEST_F(DecbDisk, ModesAreEnforced) {
    create("FILE.BIN", pattern(300));
    DecbPath* path = nullptr;
    // A file path cannot be opened as a directory, so the extra flag is refused with 257.
    EXPECT_EQ(_decb_open(&path, name("FILE.BIN").c_str(), kDecbRead | kDecbDirectory), 257);
    ASSERT_EQ(_decb_open(&path, name("FILE.BIN").c_str(), kDecbWrite), 0);
    unsigned char buffer[16];
    uint32_t count = sizeof buffer;
    // Reading a path opened only for writing gives 214; writing to one opened only for reading
    // gives 203, and so does writing a directory entry.
    EXPECT_EQ(_decb_read(path, buffer, &count), 214);
    _decb_close(path);
    ASSERT_EQ(_decb_open(&path, name("FILE.BIN").c_str(), kDecbRead), 0);
    count = sizeof buffer;
    EXPECT_EQ(_decb_write(path, buffer, &count), 203);
    EXPECT_EQ(_decb_writedir(path, buffer), 203);
    _decb_close(path);
    EXPECT_EQ(_decb_open(&path, (dir.file("missing.dsk") + ",FILE.BIN").c_str(), kDecbRead), 215);
}

TEST_F(DecbDisk, WholeDiskPathReadsAndWritesTheDisk) {
    create("FILE.BIN", pattern(300));
    const Bytes before = disk();
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_open(&path, name("").c_str(), kDecbRead | kDecbWrite), 0);
    uint32_t size = 0;
    ASSERT_EQ(_decb_gs_size(path, &size), 0);
    EXPECT_EQ(size, 161280u);
    // Larger than the disk on purpose: the read must succeed with a shortened count of 161280, and
    // only the next read reports the end.
    Bytes all(170000);
    uint32_t count = uint32_t(all.size());
    ASSERT_EQ(_decb_read(path, all.data(), &count), 0);
    EXPECT_EQ(count, 161280u);
    all.resize(count);
    EXPECT_EQ(all, before);
    count = 1;
    EXPECT_EQ(_decb_read(path, all.data(), &count), 211);
    // A write across a sector boundary keeps the rest of both sectors.
    path->position = 250;
    count = 12;
    ASSERT_EQ(_decb_write(path, "ABCDEFGHIJKL", &count), 0);
    EXPECT_EQ(path->position, 262u);
    // A write cannot run past the disk's last byte.
    path->position = 161279;
    count = 5;
    ASSERT_EQ(_decb_write(path, "VWXYZ", &count), 0);
    EXPECT_EQ(count, 1u);
    count = 1;
    EXPECT_EQ(_decb_write(path, "Z", &count), 211);
    ASSERT_EQ(_decb_close(path), 0);
    Bytes expected = before;
    std::memcpy(&expected[250], "ABCDEFGHIJKL", 12);
    expected[161279] = 'V';
    EXPECT_EQ(disk(), expected);
}

TEST_F(DecbDisk, BrokenChainsAreRefusedWithoutChanges) {
    Bytes d = disk();
    // Byte 0x50 is below 0xC0 and so is a link, but granules run only from 0 to 67.
    putEntry(d, 0, "OUTSIDE", 5, 10);
    d[kMap + 5] = 0x50; // links to granule 80, which is not on this disk
    putEntry(d, 1, "CYCLE", 6, 10);
    // Granules 6 and 7 point at each other, so a walk without a limit would never end.
    d[kMap + 6] = 7;
    d[kMap + 7] = 6;
    // 0xFF also means free in the map, but reached through a chain it reads as an end with 63
    // sectors. Unlimited, the size would be 62 * 256 + 65535 = 81407 bytes.
    putEntry(d, 2, "ODD", 8, 0xFFFF); // a terminator byte with 63 sectors and a huge last-sector count
    d[kMap + 8] = 0xFF;
    writeFile(image, d);
    for (const char* n : {"OUTSIDE", "CYCLE"}) {
        DecbPath* path = nullptr;
        // Opening succeeds because the damage lies in the map, not in the entry; it shows once the
        // chain is followed.
        ASSERT_EQ(_decb_open(&path, name(n).c_str(), kDecbRead | kDecbWrite), 0);
        unsigned char buffer[64];
        uint32_t count = sizeof buffer;
        EXPECT_EQ(_decb_read(path, buffer, &count), 249) << n;
        count = sizeof buffer;
        EXPECT_EQ(_decb_write(path, buffer, &count), 249) << n;
        _decb_close(path);
        // The kill must refuse before freeing anything, as the unchanged disk below confirms.
        EXPECT_EQ(_decb_kill(name(n).c_str()), 249) << n;
    }
    EXPECT_EQ(disk(), d);
    // A last granule never counts more than the granule holds.
    EXPECT_EQ(read("ODD").size(), 2304u);
}

TEST_F(DecbDisk, BadCrcIsReportedAndTheDataUsed) {
    // A JVC image with sector attributes whose granule map sector carries a CRC error. With
    // attributes the data must be whole 256-byte units, so the image has 128 tracks.
    Bytes raw = rawDecbDisk();
    // With one attribute byte each, 128 * 18 sectors take 2304 * 257 = 592128 bytes, which is 2313
    // units of 256. Since 257 is odd, 18 times the track count must be a multiple of 256, and 128
    // is the smallest count that does it.
    raw.resize(128 * 18 * 256, 0xE5);
    Bytes data;
    for (size_t unit = 0; unit < 128 * 18; ++unit) {
        // Unit 307 is track 17 sector 2, the map; its attribute byte 0x08 reports the CRC error,
        // while its data stays good.
        data.push_back(unit == 17 * 18 + 1 ? 0x08 : 0x00);
        data.insert(data.end(), raw.begin() + unit * 256, raw.begin() + (unit + 1) * 256);
    }
    const std::string jvc = dir.file("attr.jvc");
    writeFile(jvc, jvcImage({18, 1, 1, 1, 1}, data));
    // The capture has to start before the create, because that is when the map is read and the
    // warning printed.
    testing::internal::CaptureStderr();
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_create(&path, (jvc + ",NEW.BIN").c_str(), kDecbWrite, 2, 0), 0);
    // Granule 34 is the normal first choice, so the map's data was used in spite of the error.
    EXPECT_EQ(path->entry[13], 34);
    _decb_close(path);
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("Warning: bad CRC in track 17 sector 2 of " + jvc + "\n"), std::string::npos);
}

TEST_F(DecbDisk, ColonFormNeedsARawImage) {
    const Bytes raw = rawDecbDisk();
    const std::string jvc = dir.file("plain.jvc");
    // A header of one byte, giving 18 sectors per track, is enough to make this something other
    // than a raw image.
    writeFile(jvc, jvcImage({18}, raw));
    DecbPath* path = nullptr;
    EXPECT_EQ(_decb_open(&path, (jvc + ",:0").c_str(), kDecbRead), 215);
    EXPECT_EQ(_decb_open(&path, (jvc + ",FILE:0").c_str(), kDecbRead), 215);
    EXPECT_EQ(_decb_create(&path, (jvc + ",FILE:0").c_str(), kDecbWrite, 0, 0), 215);
    // Without the colon the JVC disk works.
    ASSERT_EQ(_decb_create(&path, (jvc + ",FILE").c_str(), kDecbWrite, 0, 0), 0);
    _decb_close(path);
    ASSERT_EQ(_decb_open(&path, (jvc + ",file").c_str(), kDecbRead), 0);
    _decb_close(path);
    // An unknown container.
    const std::string odd = dir.file("odd.bin");
    writeFile(odd, Bytes(300, 0));
    EXPECT_EQ(_decb_open(&path, (odd + ",FILE").c_str(), kDecbRead), 249);
}

TEST(DecbHdbDos, DisksOfAHardDriveImageAreSeparate) {
    TempDir dir;
    const std::string image = dir.file("hd.img");
    Bytes hd;
    for (int i = 0; i < 3; ++i) {
        const Bytes one = rawDecbDisk();
        hd.insert(hd.end(), one.begin(), one.end());
    }
    writeFile(image, hd);
    DecbPath* path = nullptr;
    ASSERT_EQ(_decb_create(&path, (image + ",HELLO.BAS:2").c_str(), kDecbWrite, 0, 0), 0);
    // The number after the colon picks a disk by multiples of 161280 bytes, so disk 2 starts at
    // 322560.
    EXPECT_EQ(path->base, 2u * 161280);
    const Bytes content = pattern(3000, 5);
    uint32_t count = uint32_t(content.size());
    ASSERT_EQ(_decb_write(path, content.data(), &count), 0);
    ASSERT_EQ(_decb_close(path), 0);

    const Bytes after = readFile(image);
    ASSERT_EQ(after.size(), hd.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + 2 * 161280, hd.begin())); // disks 0 and 1 untouched
    // 3000 bytes need two granules, so 34 links to 35. The map offset counts from the start of
    // disk 2.
    EXPECT_EQ(after[2 * 161280 + kMap + 34], 35);
    EXPECT_TRUE(
        std::equal(content.begin(), content.begin() + 2304, after.begin() + 2 * 161280 + granuleOffset(34)));

    // Disk 0 has no such file; finding it there would mean the disk number was ignored.
    EXPECT_EQ(_decb_open(&path, (image + ",HELLO.BAS:0").c_str(), kDecbRead), 216);
    ASSERT_EQ(_decb_open(&path, (image + ",hello.bas:2").c_str(), kDecbRead), 0);
    Bytes back(4000);
    count = uint32_t(back.size());
    ASSERT_EQ(_decb_read(path, back.data(), &count), 0);
    back.resize(count);
    EXPECT_EQ(back, content);
    _decb_close(path);

    // The whole-disk form of a colon name reads that disk, not the first one.
    ASSERT_EQ(_decb_open(&path, (image + ",:2").c_str(), kDecbRead), 0);
    Bytes whole(161280);
    count = uint32_t(whole.size());
    ASSERT_EQ(_decb_read(path, whole.data(), &count), 0);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), after.begin() + 2 * 161280));
    _decb_close(path);

    // A disk beyond the image has no granule map to read.
    EXPECT_EQ(_decb_create(&path, (image + ",X:7").c_str(), kDecbWrite, 0, 0), 241);
    EXPECT_EQ(readFile(image).size(), hd.size());
}

TEST(DecbHdbDos, PlusFormMovesTheDiskAndSpreadsGranules) {
    TempDir dir;
    const std::string image = dir.file("hd.img");
    Bytes hd(256 * 4, 0xE5); // four units before the disk
    const Bytes one = rawDecbDisk();
    hd.insert(hd.end(), one.begin(), one.end());
    hd.resize(hd.size() + 161280, 0xE5);
    writeFile(image, hd);
    DecbPath* path = nullptr;
    // The number after the plus is an offset in 256-byte units, so 0x4 moves the disk's start to
    // byte 1024.
    ASSERT_EQ(_decb_create(&path, (image + ",SPREAD:0+0x4").c_str(), kDecbWrite, 2, 0), 0);
    EXPECT_EQ(path->base, 1024u);
    Bytes content(2304);
    // A sector is filled with its own number, 1 to 9, so a single byte read back tells which
    // sector landed there.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<unsigned char>(i / 256 + 1); // sector number of the granule
    uint32_t count = uint32_t(content.size());
    ASSERT_EQ(_decb_write(path, content.data(), &count), 0);
    ASSERT_EQ(_decb_close(path), 0);
    const Bytes after = readFile(image);
    // Granule 34 starts at unit 324; its sector i lies at unit 324 + 2i.
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(after[1024 + (324 + 2 * i) * 256], i + 1) << i;
    // The map is found at its usual distance from the base: the doubled spacing applies to granule
    // sectors and not to it.
    EXPECT_EQ(after[1024 + kMap + 34], 0xC9);
    EXPECT_EQ(std::equal(after.begin(), after.begin() + 1024, hd.begin()), true);
}

TEST(DecbFreeGranules, SearchOrderWidensAroundTheStart) {
    // The search needs only the map in memory, so the path is used without opening a disk.
    DecbPath path;
    std::memset(path.map, 0xFF, sizeof path.map);
    std::vector<unsigned> order;
    for (int i = 0; i < 68; ++i) {
        unsigned g = 0;
        ASSERT_EQ(find_free_granule(&path, 34, &g), 0);
        order.push_back(g);
        // The search reports a granule without claiming it, so the test marks it used to make the
        // next call move on.
        path.map[g] = 0xC1;
    }
    const std::vector<unsigned> start = {34, 35, 32, 33, 36, 37, 30, 31, 38, 39};
    // From pair 17 (granules 34 and 35) the search alternates outward, the pair below before the
    // pair above: 16, 18, 15, 19 and so on.
    EXPECT_TRUE(std::equal(start.begin(), start.end(), order.begin()));
    // Pairs 0 to 16 lie below and 18 to 33 above, so the last pair above precedes pair 0.
    EXPECT_EQ(std::vector<unsigned>(order.end() - 4, order.end()), (std::vector<unsigned>{66, 67, 0, 1}));
    unsigned g = 0;
    EXPECT_EQ(find_free_granule(&path, 34, &g), 248);

    // From granule 4: once pair 0-1 has been passed the pairs above follow in order.
    std::memset(path.map, 0xFF, sizeof path.map);
    order.clear();
    for (int i = 0; i < 12; ++i) {
        // Granule 4 belongs to pair 2, so the order of pairs is 2, 1, 3, 0 and then 4 and 5.
        ASSERT_EQ(find_free_granule(&path, 4, &g), 0);
        order.push_back(g);
        path.map[g] = 0xC1;
    }
    EXPECT_EQ(order, (std::vector<unsigned>{4, 5, 2, 3, 6, 7, 0, 1, 8, 9, 10, 11}));
}
