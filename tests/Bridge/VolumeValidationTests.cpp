// Whole-volume validation: every refusal from a small damaged volume, and the volumes and
// layouts that pass with what they fill in.
#include "VolumeTestSupport.h"

#include <array>
#include <cctype>
#include <functional>

using namespace volumes;
using yarrow::Image;

namespace {

// The refusal tables below carry the same sentence as plain literals, since their message field is
// a char pointer. A change of wording in the backend has to be followed in both places.
const QString kGeometry =
    QStringLiteral("The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image.");
const QString kDecbLayout =
    QStringLiteral("Disk BASIC editing requires a complete 35-track raw filesystem, optionally followed by "
                   "whole supplementary "
                   "tracks. Other image layouts are preserved but cannot be edited here.");

Bytes text(size_t size, char fill = 'x') {
    return Bytes(size, uint8_t(fill));
}

// A volume with one file, "Startup" (300 bytes), and one directory, "CMDS".
struct SmallOs9 {
    Os9Builder b;
    // Both hold the sector number of a descriptor. The builder takes that number back in setSize,
    // setSegment, segmentStart and addEntry.
    uint32_t startup, cmds;
    SmallOs9(uint32_t total = 630, uint16_t cluster = 1) : b(total, cluster) {
        // 300 bytes take two sectors, so a size of up to 512 is backed by the allocation and 513
        // is the first that is not.
        startup = b.addFile(b.root(), "Startup", text(300));
        cmds = b.addDirectory(b.root(), "CMDS");
    }
};

struct Os9Case {
    // The label also becomes the test's name once every character other than a letter or digit is
    // replaced by an underscore, so two labels must still differ after that.
    const char* label;
    // A function and not the bytes, so that a volume is built only when its own test runs. Some of
    // them are over 16 MiB.
    std::function<Bytes()> volume;
    const char* message;
};

// Each case starts from a new volume that is sound before the damage, so the expected sentence can
// be traced to that one change. The size and cluster arguments are there for damage that needs
// another layout.
Bytes damaged(const std::function<void(SmallOs9&)>& damage, uint32_t total = 630, uint16_t cluster = 1) {
    SmallOs9 v(total, cluster);
    damage(v);
    return v.b.bytes();
}

// A directory chain of `levels` levels below the root.
Bytes nested(unsigned levels) {
    Os9Builder b;
    uint32_t parent = b.root();
    // Each directory becomes the parent of the next. One data sector and one descriptor per level
    // keep 33 levels within 66 sectors of the default volume.
    for (unsigned i = 0; i < levels; ++i)
        parent = b.addDirectory(parent, "D" + std::to_string(i), 1);
    return b.bytes();
}

// One file of `sectors` sectors (`size` bytes) reached through `links` entries of one directory.
Bytes aliased(uint32_t sectors, uint32_t size, unsigned links) {
    // The 64 sectors beyond the data hold sector 0, the bitmap, the root, the directory and the
    // shared descriptor. With 65535 data sectors the bitmap alone takes 33 of them.
    Os9Builder b(sectors + 64);
    // Eight entries of 32 bytes fit in a sector, and the directory's own two entries count as
    // well. For 65 links, (65 + 2 + 7) / 8 gives 9 sectors, room for 72 entries.
    const uint32_t directory = b.addDirectory(b.root(), "LINKS", uint16_t((links + 2 + 7) / 8));
    const uint32_t fd = b.addFile(directory, "F0", Bytes());
    // The file is created empty and its allocation attached by hand, so size and allocated sectors
    // can be chosen independently. A segment's length is a 16-bit number, so 65535 sectors is the
    // most that one entry can describe.
    const uint32_t data = b.allocate(sectors);
    b.setSegment(fd, 0, data, uint16_t(sectors));
    // With a size of 0 the links add no file bytes at all, only allocation: 65 names for 65535
    // sectors come to 4,259,775 sectors. This is how the two aliasing limits are reached
    // separately.
    b.setSize(fd, size);
    // F0 is already the first link, so the loop adds one fewer than the total.
    for (unsigned i = 1; i < links; ++i)
        b.addEntry(directory, "F" + std::to_string(i), fd);
    return b.bytes();
}

// The fixed offsets are fields of sector 0: bitmap length in bytes at 4, sectors per cluster at 6,
// root descriptor at 8, boot start at 21 and boot size at 24. Values sit just past an edge where
// there is one. For example, 630 sectors need 630 / 8 rounded up, or 79 bitmap bytes, so 78 is one
// too few.
const Os9Case kOs9Cases[] = {
    {"one sector more than T", [] { return damaged([](SmallOs9& v) { v.b.bytes().resize(631 * 256); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"one sector less than T", [] { return damaged([](SmallOs9& v) { v.b.bytes().resize(629 * 256); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"three sectors per cluster", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 6, 3); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"512 sectors per cluster", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 6, 512); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"root beyond the volume", [] { return damaged([](SmallOs9& v) { put24(v.b.bytes(), 8, 630); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"sector size field 512", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 104, 512); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"track 0 sectors differ", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 74, 10); }); },
     "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    {"bitmap too small", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 4, 78); }); },
     "The OS-9 allocation bitmap is truncated."},
    {"boot size without start", [] { return damaged([](SmallOs9& v) { put16(v.b.bytes(), 24, 100); }); },
     "The OS-9 boot extent has no starting sector."},
    {"boot past the end",
     [] {
         return damaged([](SmallOs9& v) {
             // 600 bytes take three sectors, 628 to 630, and the last sector of the volume is 629.
             put24(v.b.bytes(), 21, 628);
             put16(v.b.bytes(), 24, 600);
         });
     },
     "The OS-9 boot extent is outside the volume."},
    {"boot sector free",
     [] {
         return damaged([](SmallOs9& v) {
             // Sectors 600 and 601 lie inside the volume but were never allocated, so only the
             // bitmap speaks against them.
             put24(v.b.bytes(), 21, 600);
             put16(v.b.bytes(), 24, 300);
         });
     },
     "An OS-9 boot sector is marked free in the allocation bitmap."},
    {"fragmented boot segment outside",
     [] {
         return damaged([](SmallOs9& v) {
             const uint32_t fd = v.b.allocate(1);
             // The boot size stays 0 here, which makes the boot start name a descriptor with a
             // segment list instead of the boot data itself. The segment begins on the last
             // sector, 629, and its second sector is already outside.
             v.b.setSegment(fd, 0, 629, 2);
             put24(v.b.bytes(), 21, fd);
         });
     },
     "The fragmented OS-9 boot segment is outside the volume."},
    {"fragmented boot sector free",
     [] {
         return damaged([](SmallOs9& v) {
             const uint32_t fd = v.b.allocate(1);
             v.b.setSegment(fd, 0, 600, 2);
             put24(v.b.bytes(), 21, fd);
         });
     },
     "A fragmented OS-9 boot sector is marked free."},
    {"fragmented boot segment without length",
     [] {
         return damaged([](SmallOs9& v) {
             const uint32_t fd = v.b.allocate(1);
             // Entries 0 to 2 are empty and are passed over. Entry 3 has a start but no length,
             // which is not an empty entry and must be refused.
             v.b.setSegment(fd, 3, 40, 0);
             put24(v.b.bytes(), 21, fd);
         });
     },
     "The fragmented OS-9 boot segment is invalid."},
    {"fragmented boot file short",
     [] {
         return damaged([](SmallOs9& v) {
             const uint32_t fd = v.b.allocate(1);
             v.b.setSegment(fd, 0, v.b.allocate(1), 1);
             v.b.setSegment(fd, 2, v.b.allocate(1), 1); // an empty entry between is passed over
             // The two segments hold 512 bytes, 88 fewer than this size.
             v.b.setSize(fd, 600);
             put24(v.b.bytes(), 21, fd);
         });
     },
     "The fragmented OS-9 boot file is shorter than its descriptor."},
    {"reserved sector free", [] { return damaged([](SmallOs9& v) { v.b.setInUse(1, false); }); },
     "OS-9 reserved sectors are marked free."},
    {"33 levels", [] { return nested(33); }, "The OS-9 directory tree exceeds safe bounds."},
    {"file link count 0",
     [] { return damaged([](SmallOs9& v) { v.b.bytes()[v.b.descriptor(v.startup) + 8] = 0; }); },
     "The OS-9 descriptor has invalid length or link count."},
    {"size beyond the volume",
     [] { return damaged([](SmallOs9& v) { v.b.setSize(v.startup, 630 * 256 + 1); }); },
     "The OS-9 descriptor has invalid length or link count."},
    {"aliased file bytes", [] { return aliased(65535, 20000, 65); },
     "The OS-9 tree contains too many aliased file bytes."},
    {"aliased allocation bytes", [] { return aliased(65535, 0, 65); },
     "The OS-9 tree contains too many aliased allocation bytes."},
    {"descriptor marked free", [] { return damaged([](SmallOs9& v) { v.b.setInUse(v.startup, false); }); },
     "The OS-9 descriptor overlaps another allocation or is marked free."},
    {"descriptor inside another file",
     [] {
         return damaged([](SmallOs9& v) {
             // The content fills exactly one sector and reads as a sound descriptor of an empty
             // file. Its double use, as data of "Other" and as a descriptor, is then the only
             // thing left to refuse.
             Bytes descriptorLike(256, 0);
             descriptorLike[8] = 1; // one link, no size, no segments
             const uint32_t other = v.b.addFile(v.b.root(), "Other", descriptorLike);
             v.b.addEntry(v.b.root(), "Inside", v.b.segmentStart(other, 0));
         });
     },
     "The OS-9 descriptor overlaps another allocation or is marked free."},
    {"segment without length",
     [] { return damaged([](SmallOs9& v) { v.b.setSegment(v.startup, 1, 50, 0); }); },
     "The OS-9 segment has no length."},
    {"segment outside", [] { return damaged([](SmallOs9& v) { v.b.setSegment(v.startup, 1, 629, 2); }); },
     "The OS-9 file segment is outside the image."},
    {"segment at sector 0", [] { return damaged([](SmallOs9& v) { v.b.setSegment(v.startup, 1, 0, 1); }); },
     "The OS-9 file segment is outside the image."},
    {"two files share a sector",
     [] {
         return damaged([](SmallOs9& v) {
             const uint32_t other = v.b.addFile(v.b.root(), "Other", text(10));
             // The shared sector is marked in use, so the bitmap has no complaint. The refusal has
             // to come from tracking which sectors are already claimed.
             v.b.setSegment(other, 0, v.b.segmentStart(v.startup, 0) + 1, 1);
         });
     },
     "The OS-9 file allocation is cross-linked or marked free."},
    {"a sector twice in one file",
     [] {
         // The overlap is within a single file: its second segment repeats the first sector.
         // Claims must be checked sector by sector and not only between files.
         return damaged([](SmallOs9& v) { v.b.setSegment(v.startup, 1, v.b.segmentStart(v.startup, 0), 1); });
     },
     "The OS-9 file allocation is cross-linked or marked free."},
    {"data sector free",
     [] { return damaged([](SmallOs9& v) { v.b.setInUse(v.b.segmentStart(v.startup, 0), false); }); },
     "The OS-9 file allocation is cross-linked or marked free."},
    {"file shorter than its size", [] { return damaged([](SmallOs9& v) { v.b.setSize(v.startup, 513); }); },
     "The OS-9 file is shorter than its descriptor claims."},
    {"names differing in case",
     [] { return damaged([](SmallOs9& v) { v.b.addFile(v.b.root(), "STARTUP", text(5)); }); },
     "The OS-9 directory contains duplicate names."},
    {"directory reached twice",
     [] { return damaged([](SmallOs9& v) { v.b.addEntry(v.cmds, "Up", v.b.root()); }); },
     "The OS-9 directory is cyclic or has an invalid size."},
    {"directory size not whole entries", [] { return damaged([](SmallOs9& v) { v.b.setSize(v.cmds, 70); }); },
     "The OS-9 directory is cyclic or has an invalid size."},
    {"name without terminator",
     [] {
         return damaged([](SmallOs9& v) {
             // The directory's own two entries take bytes 0 to 63 of its first sector, so the
             // entry added next starts at byte 64.
             const size_t entry = size_t(v.b.segmentStart(v.cmds, 0)) * 256 + 64;
             v.b.addEntry(v.cmds, "x", v.startup);
             // The name field is the first 29 bytes of the entry, and its last character would
             // carry the high bit. The three bytes after it still name a valid descriptor. The
             // fill has to follow addEntry, which would otherwise write a terminated name over it.
             std::fill_n(v.b.bytes().begin() + ptrdiff_t(entry), 29, 'A');
         });
     },
     "An OS-9 directory name is not terminated."},
    {"entry beyond the volume", [] { return damaged([](SmallOs9& v) { v.b.addEntry(v.cmds, "Far", 630); }); },
     "An OS-9 directory entry points outside the image."},
    {"entry at sector 0", [] { return damaged([](SmallOs9& v) { v.b.addEntry(v.cmds, ".", 0); }); },
     "An OS-9 directory entry points outside the image."},
    {"forbidden byte in a name",
     [] { return damaged([](SmallOs9& v) { v.b.addFile(v.cmds, "a,b", text(3)); }); },
     "The image name contains an unsupported character."},
    {"root is a file",
     [] { return damaged([](SmallOs9& v) { v.b.bytes()[v.b.descriptor(v.b.root())] = 0x1B; }); },
     "The OS-9 root descriptor is not a directory."},
    {"files in one cluster",
     [] {
         return damaged(
             [](SmallOs9& v) {
                 // No sector is claimed twice here, since Startup uses sectors 0 and 1 and the new
                 // file uses sector 2. The conflict exists only at cluster level. The volume has
                 // 632 sectors because that divides into 158 whole clusters of four, which 630
                 // would not.
                 const uint32_t other = v.b.addFile(v.b.root(), "Other", text(10));
                 // Startup's 300 bytes fill sectors 0 and 1 of a 4-sector cluster; sector 2 is still its.
                 v.b.setSegment(other, 0, v.b.segmentStart(v.startup, 0) + 2, 1);
             },
             632, 4);
     },
     "OS-9 files share an allocation cluster."},
};

class Os9Refusals : public ::testing::TestWithParam<Os9Case> {};

// The volume is built and validated in memory, with no file involved. If validation passes,
// os9Failure records that failure and the comparison with the expected sentence fails too.
TEST_P(Os9Refusals, EndWithTheirSentence) {
    EXPECT_EQ(os9Failure(GetParam().volume()), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Damaged, Os9Refusals, ::testing::ValuesIn(kOs9Cases),
                         [](const ::testing::TestParamInfo<Os9Case>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "33 levels" becomes "33_levels". The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Os9Validation, FillsTotalsAndNodes) {
    SmallOs9 v;
    v.b.addFile(v.cmds, "shell", text(1000, 's'));
    const Image image = validOS9(v.b.bytes());
    EXPECT_FALSE(image.decb);
    EXPECT_EQ(image.capacity, 630u * 256);
    EXPECT_EQ(image.allocationUnit, 256u);
    // In use: LSN0, bitmap, root (1 + 4), Startup (1 + 2), CMDS (1 + 4), shell (1 + 4).
    EXPECT_EQ(image.free, (630u - 20) * 256);

    // Startup, CMDS, CMDS/shell and the root, which is a node of its own under the empty path.
    ASSERT_EQ(image.nodes.size(), 4u);
    const yarrow::Node& shell = image.find("cmds/SHELL");
    EXPECT_EQ(shell.path, "CMDS/shell");
    EXPECT_EQ(shell.parentPath, "CMDS");
    EXPECT_EQ(shell.name, "shell");
    EXPECT_EQ(shell.size, 1000u);
    EXPECT_EQ(image.content(shell), text(1000, 's'));
    EXPECT_TRUE(shell.bytes.empty()); // a file's content stays in the volume
    EXPECT_EQ(shell.sectors.size(), 4u);
    // 0x1B is 27: r, w, pr and pw.
    EXPECT_EQ(shell.attributes, 0x1Bu);
    const yarrow::Node& root = image.find("");
    EXPECT_TRUE(root.directory);
    // The root's own two entries plus Startup and CMDS.
    EXPECT_EQ(root.size, 4u * 32);
    EXPECT_EQ(image.find("startup").path, "Startup");
}

TEST(Os9Validation, GeometryEdges) {
    // 256 sectors per cluster pass.
    Os9Builder wide(1024, 256);
    const Image image = validOS9(wide.bytes());
    EXPECT_EQ(image.allocationUnit, 65536u);
    EXPECT_EQ(image.free, 65536u); // clusters: LSN0 + bitmap, root descriptor, root data, one free

    // With "Tarn" at 96-99 the track-0 field moves to bytes 75-76.
    for (const auto& [field, passes] :
         std::vector<std::pair<uint16_t, bool>>{{0, true}, {18, true}, {10, false}}) {
        SmallOs9 v;
        Bytes& b = v.b.bytes();
        // The usual field at 74-75 shares byte 75 with the moved one at 75-76. Clearing all three
        // bytes leaves only the value under test, so that 18 passes and 10 is refused because of
        // the moved field.
        b[74] = b[75] = b[76] = 0;
        std::copy_n("Tarn", 4, b.begin() + 96);
        put16(b, 75, field);
        if (passes)
            EXPECT_NO_THROW(validOS9(b)) << field;
        else
            EXPECT_EQ(os9Failure(b), kGeometry) << field;
    }
    // Sector size fields 0, 1 and 256 pass.
    for (uint16_t size : {0, 1, 256}) {
        SmallOs9 v;
        put16(v.b.bytes(), 104, size);
        EXPECT_NO_THROW(validOS9(v.b.bytes())) << size;
    }
}

TEST(Os9Validation, BootFiles) {
    // A contiguous boot file of 300 bytes claims two sectors, both in use.
    SmallOs9 contiguous;
    const uint32_t boot = contiguous.b.allocate(2);
    put24(contiguous.b.bytes(), 21, boot);
    put16(contiguous.b.bytes(), 24, 300);
    EXPECT_NO_THROW(validOS9(contiguous.b.bytes()));
    // Freeing the second sector and not the first shows that the whole extent is checked: 300
    // bytes reach 44 bytes into it.
    contiguous.b.setInUse(boot + 1, false);
    EXPECT_EQ(os9Failure(contiguous.b.bytes()),
              QStringLiteral("An OS-9 boot sector is marked free in the allocation bitmap."));

    // A fragmented boot file whose segments hold 512 bytes: 512 pass, 600 do not.
    SmallOs9 fragmented;
    const uint32_t fd = fragmented.b.allocate(1);
    fragmented.b.setSegment(fd, 0, fragmented.b.allocate(1), 1);
    fragmented.b.setSegment(fd, 1, fragmented.b.allocate(1), 1);
    fragmented.b.setSize(fd, 512);
    put24(fragmented.b.bytes(), 21, fd);
    EXPECT_NO_THROW(validOS9(fragmented.b.bytes()));
    fragmented.b.setSize(fd, 600);
    EXPECT_EQ(os9Failure(fragmented.b.bytes()),
              QStringLiteral("The fragmented OS-9 boot file is shorter than its descriptor."));
}

TEST(Os9Validation, HardLinksAreClaimedOnce) {
    SmallOs9 v;
    v.b.addEntry(v.cmds, "Again", v.startup);
    // The link count is set by hand to match the two names that now lead to the descriptor.
    v.b.bytes()[v.b.descriptor(v.startup) + 8] = 2;
    const Image image = validOS9(v.b.bytes());
    // Both names lead to the same sectors. If claims were made per name instead of per descriptor,
    // the second name would look like a cross-link and the volume would be refused.
    EXPECT_EQ(image.content(image.find("CMDS/Again")), image.content(image.find("Startup")));
    EXPECT_EQ(image.find("CMDS/Again").descriptorSector, v.startup);
}

TEST(Os9Validation, DirectoriesWithLinkCountZeroPass) {
    SmallOs9 v;
    // A count of 0 is refused for a file, as the "file link count 0" case shows, but must be
    // accepted for directories, including the root.
    v.b.bytes()[v.b.descriptor(v.b.root()) + 8] = 0;
    v.b.bytes()[v.b.descriptor(v.cmds) + 8] = 0;
    const Image image = validOS9(v.b.bytes());
    EXPECT_TRUE(image.find("CMDS").directory);
}

TEST(Os9Validation, ThirtyTwoLevelsPass) {
    const Image image = validOS9(nested(32));
    // The 32 nested directories and the root. One more level is the "33 levels" refusal, so the
    // two tests hold the limit from both sides.
    EXPECT_EQ(image.nodes.size(), 33u);
}

TEST(Os9Validation, SegmentsBeyondTheSizeAreAccepted) {
    SmallOs9 v;
    v.b.setSize(v.startup, 20); // two sectors allocated for 20 bytes
    const Image image = validOS9(v.b.bytes());
    EXPECT_EQ(image.find("Startup").size, 20u);
    // The content stops at the size, while the sector list still names both allocated sectors, so
    // the unused one stays claimed by the file.
    EXPECT_EQ(image.content(image.find("Startup")), text(20));
    EXPECT_EQ(image.find("Startup").sectors.size(), 2u);
}

TEST(Os9Validation, ModificationDates) {
    SmallOs9 v;
    v.b.setDate(v.startup, 124, 5, 17, 13, 45);
    EXPECT_EQ(validOS9(v.b.bytes()).find("Startup").modified, std::optional<double>(1715953500.0));
    v.b.setDate(v.startup, 70, 1, 1, 0, 0);
    // The epoch itself is a real date. It must come back as 0.0 and not be taken for a missing
    // one.
    EXPECT_EQ(validOS9(v.b.bytes()).find("Startup").modified, std::optional<double>(0.0));
    // Each row breaks a single field of the valid date above: month 13, month 0, day 0, day 32,
    // hour 24 and minute 60. The volume still passes, and the file merely has no date.
    for (const auto& date : std::vector<std::array<uint8_t, 5>>{{124, 13, 17, 13, 45},
                                                                {124, 0, 17, 13, 45},
                                                                {124, 5, 0, 13, 45},
                                                                {124, 5, 32, 13, 45},
                                                                {124, 5, 17, 24, 45},
                                                                {124, 5, 17, 13, 60}}) {
        v.b.setDate(v.startup, date[0], date[1], date[2], date[3], date[4]);
        EXPECT_FALSE(validOS9(v.b.bytes()).find("Startup").modified.has_value()) << int(date[1]);
    }
}

// Disk BASIC.

struct DecbCase {
    const char* label;
    // Takes the builder and not finished bytes, because the test makes the same two files for each
    // case and the damage refers to their entries and granules by number.
    std::function<void(DecbBuilder&)> damage;
    const char* message;
};

// table(n) is the allocation byte of granule n: 0 to 67 links to another granule, and 0xC0 to 0xC9
// ends a chain with the number of sectors used. HELLO.BAS links granule 0 to 1, so writing 0 at 1
// closes a loop, while 0xCA is one above the last terminator. In a directory entry, byte 11 is the
// type, 12 the ASCII flag, 13 the first granule and 14-15 the byte count of the last sector.
const DecbCase kDecbCases[] = {
    {"one sector past a track", [](DecbBuilder& d) { d.bytes().resize(161280 + 256); },
     "Disk BASIC editing requires a complete 35-track raw filesystem, optionally followed by whole "
     "supplementary "
     "tracks. Other image layouts are preserved but cannot be edited here."},
    {"shorter than 35 tracks", [](DecbBuilder& d) { d.bytes().resize(161280 - 4608); },
     "Disk BASIC editing requires a complete 35-track raw filesystem, optionally followed by whole "
     "supplementary "
     "tracks. Other image layouts are preserved but cannot be edited here."},
    {"cyclic chain", [](DecbBuilder& d) { d.table(1) = 0; },
     "The Disk BASIC allocation chain is out of range or cyclic."},
    {"first granule out of range", [](DecbBuilder& d) { d.bytes()[d.entry(0) + 13] = 68; },
     "The Disk BASIC allocation chain is out of range or cyclic."},
    {"terminator above 201", [](DecbBuilder& d) { d.table(1) = 0xCA; },
     "The Disk BASIC allocation chain has an invalid terminator."},
    {"chain into a free granule", [](DecbBuilder& d) { d.table(1) = 60; },
     "The Disk BASIC allocation chain has an invalid terminator."},
    {"link above 67", [](DecbBuilder& d) { d.table(1) = 100; },
     "The Disk BASIC allocation chain has an invalid terminator."},
    {"file type 4", [](DecbBuilder& d) { d.bytes()[d.entry(0) + 11] = 4; },
     "The Disk BASIC file has unsupported type or encoding metadata."},
    {"ASCII flag 1", [](DecbBuilder& d) { d.bytes()[d.entry(0) + 12] = 1; },
     "The Disk BASIC file has unsupported type or encoding metadata."},
    {"last sector 257 bytes", [](DecbBuilder& d) { put16(d.bytes(), d.entry(0) + 14, 257); },
     "The Disk BASIC last-sector length is invalid."},
    {"bytes in no sector",
     [](DecbBuilder& d) {
         // 0xC0 says that the last granule uses no sector, so a last-sector count of 5 has nowhere
         // to belong. The same terminator with a count of 0 is valid, as the ZERO.DAT entry
         // further down shows.
         d.table(1) = 0xC0;
         put16(d.bytes(), d.entry(0) + 14, 5);
     },
     "The Disk BASIC last-sector length is invalid."},
    {"shared granule", [](DecbBuilder& d) { d.bytes()[d.entry(1) + 13] = 1; },
     "Two Disk BASIC files share an allocation granule."},
    {"names differing in case",
     [](DecbBuilder& d) {
         // The name and extension are written straight into the entry, padded with spaces to 8 and
         // 3 characters. The result differs from HELLO.BAS only in case.
         std::copy_n("hello   ", 8, d.bytes().begin() + ptrdiff_t(d.entry(1)));
         std::copy_n("bas", 3, d.bytes().begin() + ptrdiff_t(d.entry(1)) + 8);
     },
     "The Disk BASIC directory has duplicate names."},
    {"name with a colon", [](DecbBuilder& d) { d.bytes()[d.entry(1) + 2] = ':'; },
     "The image name contains an unsupported character."},
    {"name with two dots", [](DecbBuilder& d) { d.bytes()[d.entry(1) + 2] = '.'; },
     "Use a Disk BASIC name of up to eight characters and a three-character extension."},
};

class DecbRefusals : public ::testing::TestWithParam<DecbCase> {};

// Two files: HELLO.BAS (granules 0 and 1) and DATA.DAT (granule 2).
TEST_P(DecbRefusals, EndWithTheirSentence) {
    DecbBuilder d;
    d.addFile("HELLO", "BAS", text(3000), 0);
    d.addFile("DATA", "DAT", text(100), 1);
    // The damage must come after both files are added, since it relies on entries 0 and 1 and on
    // granules 0 to 2 being filled in.
    GetParam().damage(d);
    EXPECT_EQ(decbFailure(d.bytes()), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Damaged, DecbRefusals, ::testing::ValuesIn(kDecbCases),
                         [](const ::testing::TestParamInfo<DecbCase>& info) {
                             std::string name;
                             for (const char* c = info.param.label; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(DecbValidation, LengthsFromTheLastGranule) {
    DecbBuilder d;
    // 2916 bytes are one full granule of 2304, two full sectors and 100 bytes in a third. The
    // table then says three sectors (195) and the entry says 100, from which the length is rebuilt
    // as 2304 + 2 * 256 + 100.
    d.addFile("TWO", "BIN", text(2304 + 512 + 100));
    d.addFile("WHOLE", "", text(2304 * 2));
    d.addFile("EMPTY", "TXT", Bytes(), 3, 255);
    // A hand-made entry whose last granule byte is 192 and last-sector count 0.
    const unsigned slot = d.addFile("ZERO", "DAT", text(2304 + 10), 1);
    // The file's two granules follow each other, so the one after its first granule is its last.
    // Overwriting that terminator drops the ten bytes there, and the size becomes 2304, the first
    // granule alone.
    d.table(d.bytes()[d.entry(slot) + 13] + 1u) = 0xC0;
    put16(d.bytes(), d.entry(slot) + 14, 0);

    const Image image = validDECB(d.bytes());
    EXPECT_TRUE(image.decb);
    EXPECT_EQ(image.capacity, 156672u);
    EXPECT_EQ(image.allocationUnit, 2304u);
    // TWO.BIN, WHOLE and ZERO.DAT take two granules each. The empty file still occupies one, which
    // makes seven.
    EXPECT_EQ(image.free, (68u - 7) * 2304);
    EXPECT_EQ(d.table(1), 195); // three sectors used in the last granule
    EXPECT_EQ(image.find("two.bin").size, 2916u);
    EXPECT_EQ(image.find("two.bin").bytes, text(2916));
    // A file without an extension is found under its bare name, with no trailing dot.
    EXPECT_EQ(image.find("WHOLE").size, 4608u);
    EXPECT_EQ(image.find("EMPTY.TXT").size, 0u);
    EXPECT_EQ(image.find("EMPTY.TXT").ascii, 255u);
    EXPECT_EQ(image.find("EMPTY.TXT").fileType, 3u);
    EXPECT_EQ(image.find("ZERO.DAT").size, 2304u);
    EXPECT_EQ(image.find("ZERO.DAT").name, "ZERO.DAT");
    EXPECT_FALSE(image.find("ZERO.DAT").modified.has_value());
    EXPECT_TRUE(image.find("").directory);
    EXPECT_EQ(image.nodes.size(), 5u);
}

TEST(DecbValidation, EmptyEntriesDoNotEndTheDirectory) {
    DecbBuilder d;
    d.addFile("FIRST", "BAS", text(10));
    d.addFile("GONE", "BAS", text(10));
    d.addFile("LAST", "BAS", text(10));
    d.bytes()[d.entry(1)] = 255; // never used
    // GONE.BAS held granule 1. Marking it free along with the entry keeps the table consistent
    // with the directory.
    d.table(1) = 0xFF;
    // The map's keys are lower case, unlike the names stored in the nodes. Finding LAST.BAS shows
    // that the scan went on past the entry starting with 255.
    EXPECT_EQ(validDECB(d.bytes()).nodes.count("last.bas"), 1u);
    d.bytes()[d.entry(1)] = 0; // deleted
    // FIRST.BAS, LAST.BAS and the root. The deleted entry adds no node.
    EXPECT_EQ(validDECB(d.bytes()).nodes.size(), 3u);
}

TEST(DecbValidation, SupplementaryTracksAreKeptUnread) {
    DecbBuilder d(1);
    d.addFile("HELLO", "BAS", text(10));
    // The first 35 tracks of 18 sectors end at byte 161280. Everything after that is filled with a
    // value that must not affect the result.
    std::fill(d.bytes().begin() + 161280, d.bytes().end(), 0x5A);
    EXPECT_EQ(validDECB(d.bytes()).find("HELLO.BAS").size, 10u);
}

TEST(DecbValidation, LostGranulesStillChainProperly) {
    // A granule in use with no directory entry is accepted when its chain is sound.
    DecbBuilder d;
    d.table(10) = 11;
    d.table(11) = 0xC2;
    // The two granules count as used although no file owns them: 68 - 2 leaves 66 free.
    EXPECT_EQ(validDECB(d.bytes()).free, 66u * 2304);
    // Now 10 and 11 point at each other. No directory entry leads there, so the refusal shows that
    // chains are checked across the whole table and not only from the files.
    d.table(11) = 10;
    EXPECT_EQ(decbFailure(d.bytes()),
              QStringLiteral("The Disk BASIC allocation chain is out of range or cyclic."));
}

} // namespace
