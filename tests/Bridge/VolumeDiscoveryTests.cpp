// Finding volumes in working images, copying one into a volume file and back, and describing
// a volume file.
#include "Bridge/VolumeDiscovery.h"
#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "VolumeTestSupport.h"
#include "disk/include/diskimage.h"

#include <filesystem>

using namespace volumes;
using Backend = YarrowDiskImageEditorBackend;

namespace {

const QString kNothingFound =
    QStringLiteral("No supported OS-9 or Disk BASIC volume was found. Unformatted and "
                   "foreign regions are preserved without modification.");
const QString kChanged =
    QStringLiteral("The edited volume changed its size or filesystem type. No changes were applied.");

// A disk takes 161280 bytes: 35 tracks of 18 sectors of 256 bytes. Disks built here differ only in
// their file name, which is enough for a byte comparison to tell ONE from TWO.
Bytes decbDisk(const std::string& name) {
    DecbBuilder d;
    d.addFile(name, "BAS", Bytes(100, 'b'), 0);
    return d.bytes();
}

// 630 sectors of 256 bytes are 161280 bytes, the length of one Disk BASIC disk, so in the
// composites below the slices after this volume start at multiples of 161280.
Bytes os9Volume(uint32_t sectors = 630) {
    Os9Builder b(sectors);
    b.addFile(b.root(), "Startup", Bytes(40, 's'));
    return b.bytes();
}

struct Expected {
    const char* id;
    const char* format;
    QString name;
    uint64_t offset, length, index;
};

// Compares by position, so the order of discovery counts as well as the content. The size check
// comes first because it leaves this helper before the loop could index past a shorter list.
void expectVolumes(const QVariantList& found, const std::vector<Expected>& expected) {
    ASSERT_EQ(found.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const QVariantMap volume = found[qsizetype(i)].toMap();
        EXPECT_EQ(volume.size(), 6);
        EXPECT_EQ(volume["id"].toString(), QString::fromLatin1(expected[i].id));
        EXPECT_EQ(volume["format"].toString(), QString::fromLatin1(expected[i].format));
        EXPECT_EQ(volume["name"].toString(), expected[i].name);
        EXPECT_EQ(volume["offset_bytes"].toULongLong(), expected[i].offset);
        EXPECT_EQ(volume["byte_count"].toULongLong(), expected[i].length);
        EXPECT_EQ(volume["index"].toULongLong(), expected[i].index);
    }
}

class Discovery : public VolumeFilesTest {
  protected:
    QVariantList discover(const Bytes& image) {
        YarrowDiskImageEditorError error;
        const auto found = Backend::discoverVolumesAtURL(write("image.dsk", image), &error);
        EXPECT_TRUE(found.has_value()) << error.localizedDescription.toStdString();
        // A refusal has been reported by the check above; the empty list then lets the comparison
        // fail on its size instead of taking the value of an empty optional.
        return found.value_or(QVariantList());
    }
    QString refusal(const Bytes& image) {
        YarrowDiskImageEditorError error;
        EXPECT_FALSE(Backend::discoverVolumesAtURL(write("image.dsk", image), &error).has_value());
        return error.localizedDescription;
    }
};

TEST_F(Discovery, HdbDosCompositeAfterAnOs9Volume) {
    // An id is made of format, byte offset and length. The second disk starts at 161280 + 161280 =
    // 322560, one slice after the end of the OS-9 volume, hence index 1 and the name HDB-DOS disk
    // 1.
    expectVolumes(discover(concat({os9Volume(), decbDisk("ONE"), decbDisk("TWO")})),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 Test Disk"), 0, 161280, 0},
                   {"decb:161280:161280", "decb", "HDB-DOS disk 0", 161280, 161280, 0},
                   {"decb:322560:161280", "decb", "HDB-DOS disk 1", 322560, 161280, 1}});
}

TEST_F(Discovery, SingleAndPairedDiskBasicDisks) {
    expectVolumes(discover(decbDisk("ONE")), {{"decb:0:161280", "decb", "Disk BASIC", 0, 161280, 0}});
    expectVolumes(discover(concat({decbDisk("ONE"), decbDisk("TWO")})),
                  {{"decb:0:161280", "decb", "HDB-DOS disk 0", 0, 161280, 0},
                   {"decb:161280:161280", "decb", "HDB-DOS disk 1", 161280, 161280, 1}});
    // A partial slice after the disk is ignored; so is a disk with supplementary tracks.
    expectVolumes(discover(concat({decbDisk("ONE"), Bytes(4608, 0xE5)})),
                  {{"decb:0:161280", "decb", "Disk BASIC", 0, 161280, 0}});
}

TEST_F(Discovery, InvalidSlicesAreSkipped) {
    Bytes broken = decbDisk("TWO");
    // 0xCA marks a last granule with ten sectors (0xC0 + 10), one more than the nine of 256 bytes
    // that fit into a granule of 2304. The chain is then invalid, but the slice keeps its full
    // length.
    broken[DecbBuilder::kGranuleTable] = 0xCA;
    // The broken slice is left out without an error, and the disk behind it keeps number 1:
    // numbers come from the position, not from how many disks were accepted.
    expectVolumes(discover(concat({os9Volume(), broken, decbDisk("THREE")})),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 Test Disk"), 0, 161280, 0},
                   {"decb:322560:161280", "decb", "HDB-DOS disk 1", 322560, 161280, 1}});
}

TEST_F(Discovery, VolumeNames) {
    Bytes unnamed = os9Volume();
    // The volume name occupies the 32 bytes from byte 31 of the first sector, its last character
    // marked by bit 7. With all of them zero the description falls back to a fixed name.
    std::fill_n(unnamed.begin() + 31, 32, 0);
    expectVolumes(discover(unnamed),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 OS-9 volume"), 0, 161280, 0}});
    // A marked zero ends the name without adding to it.
    Bytes marked = os9Volume();
    // Bytes 31 to 34 now spell Disk and byte 35 ends the name. The rest of the longer old name
    // still follows from byte 36 and must not show up.
    std::copy_n("Disk", 4, marked.begin() + 31);
    marked[35] = 0x80;
    expectVolumes(discover(marked),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 Disk"), 0, 161280, 0}});
    // 32 characters without a terminating bit 7 are taken whole.
    Bytes full = os9Volume();
    const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    std::copy(name.begin(), name.end(), full.begin() + 31);
    expectVolumes(discover(full),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 ") + QString::fromStdString(name),
                    0, 161280, 0}});
}

TEST_F(Discovery, Refusals) {
    EXPECT_EQ(refusal(Bytes(161280, 0)), kNothingFound);

    // An OS-9 volume that claims more sectors than the image holds spoils the whole image.
    Bytes longer = concat({os9Volume(), decbDisk("ONE")});
    // The image holds 1260 sectors and the volume now claims 1261. The valid Disk BASIC disk
    // behind it is not reported either, since slices are counted from the end of the OS-9 volume.
    put24(longer, 0, 630 * 2 + 1);
    EXPECT_EQ(refusal(longer), QStringLiteral("The OS-9 declared volume extent is outside the image."));

    // An OS-9 volume that fails validation ends discovery with its sentence.
    Bytes damaged = concat({os9Volume(), decbDisk("ONE")});
    // Unlike a broken Disk BASIC slice, which is skipped, a broken OS-9 volume stops the search,
    // and no partial list comes back.
    put16(damaged, 74, 10);
    EXPECT_EQ(
        refusal(damaged),
        QStringLiteral("The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."));

    // One byte more than a raw disk: the library takes it for a JVC container.
    Bytes jvc = concat({Bytes{18}, decbDisk("ONE")});
    // Confirms the premise first: the refusal below must come from the container check, although
    // 161281 bytes also break the rule of complete sectors.
    EXPECT_EQ(cocodisk::_diskimage_identify_bytes(jvc.data(), jvc.size(), jvc.size()), cocodisk::kFormatJVC);
    EXPECT_EQ(refusal(jvc),
              QStringLiteral("The editor supports raw floppy and hard-drive images; other containers "
                             "are preserved without conversion."));

    // Incomplete sectors (reachable only when the bytes are not read from a file).
    EXPECT_EQ(failureOf([] { yarrow::discover(Bytes(161281, 0)); }),
              QStringLiteral("A raw hard-drive image must contain complete 256-byte sectors."));
}

// An OS-9 hard-drive volume whose boot file lies after the volume, in the first 161280 bytes
// after it; a Disk BASIC disk follows.
struct ExternalBoot {
    Bytes image;
    ExternalBoot() {
        Bytes bootArea(161280, 0x3C);
        image = concat({os9Volume(), bootArea, decbDisk("AFTER")});
        // Byte 21 of the first sector holds the boot file's first sector in three bytes. Sector
        // 640 lies ten sectors past the 630 of the volume, inside the filler.
        put24(image, 21, 630 + 10);
        // A nonzero size in the two bytes at 24 declares a contiguous boot file; with zero there,
        // byte 21 points to a file descriptor instead.
        put16(image, 24, 1000);
    }
};

TEST_F(Discovery, ExternalBootFileHidesTheSliceItCovers) {
    ExternalBoot boot;
    expectVolumes(discover(boot.image),
                  {{"os9:0:161280", "os9", QString::fromUtf8("OS-9 \u2014 Test Disk"), 0, 161280, 0},
                   {"decb:322560:161280", "decb", "HDB-DOS disk 1", 322560, 161280, 1}});
    // The range is counted in whole sectors: 1000 bytes need four, so 1024 bytes from 640 * 256 =
    // 163840 are taken. They fall in slice 0, which runs from 161280 to 322560.
    EXPECT_EQ(yarrow::externalBootRanges(boot.image, 161280).size(), 1u);
    EXPECT_EQ(yarrow::externalBootRanges(boot.image, 161280)[0].offset, 640u * 256);
    EXPECT_EQ(yarrow::externalBootRanges(boot.image, 161280)[0].length, 4u * 256);
}

TEST(ExternalBootRanges, FragmentedBootFiles) {
    // Volume of 10 sectors in an image of 40; the boot descriptor at sector 20.
    auto image = [] {
        Bytes bytes(40 * 256, 0);
        // The size at byte 24 stays zero, which selects the fragmented form: sector 20 is read as
        // a descriptor, not as boot data.
        put24(bytes, 21, 20);
        const size_t fd = 20 * 256;
        bytes[fd + 8] = 1;
        // Segment entries start at byte 16 and take five bytes each: three for the first sector,
        // two for the number of sectors. This one covers sectors 21 and 22.
        put24(bytes, fd + 16, 21);
        put16(bytes, fd + 19, 2);
        put24(bytes, fd + 26, 30); // the second entry is empty and passed over
        put16(bytes, fd + 29, 1);
        put32(bytes, fd + 9, 700);
        return bytes;
    };
    const Bytes good = image();
    const auto ranges = yarrow::externalBootRanges(good, 10 * 256);
    // The descriptor counts as a range of its own, then the segments in use follow in list order:
    // sector 20, sectors 21 to 22, sector 30.
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].offset, 20u * 256);
    EXPECT_EQ(ranges[1].offset, 21u * 256);
    EXPECT_EQ(ranges[1].length, 512u);
    EXPECT_EQ(ranges[2].offset, 30u * 256);
    EXPECT_TRUE(yarrow::externalBootRanges(good, 21 * 256).empty()); // the boot file is inside the volume

    const QString boundary = QStringLiteral(
        "The external OS-9 boot extent is outside the hard-drive image or crosses its filesystem boundary.");
    struct Case {
        std::function<void(Bytes&)> damage;
        QString message;
    };
    // The damages in order: the directory bit in the attributes; a link count of 0; an entry at
    // byte 31 with a start but no length; a size of 769 where three sectors hold 768; a segment at
    // sector 5 of a volume that ends at 10; 30 + 11 = 41 sectors in an image of 40; a descriptor
    // at sector 40, where the last is 39; and 5121 bytes from sector 20, which need 21 sectors.
    const std::vector<Case> cases = {
        {[](Bytes& b) { b[20 * 256] = 0x80; }, "The external fragmented OS-9 boot descriptor is invalid."},
        {[](Bytes& b) { b[20 * 256 + 8] = 0; }, "The external fragmented OS-9 boot descriptor is invalid."},
        {[](Bytes& b) { put24(b, 20 * 256 + 31, 33); },
         "The external fragmented OS-9 boot segment has no length."},
        {[](Bytes& b) { put32(b, 20 * 256 + 9, 769); },
         "The external fragmented OS-9 boot file is shorter than its descriptor."},
        {[](Bytes& b) { put24(b, 20 * 256 + 16, 5); }, boundary},  // reaches back into the volume
        {[](Bytes& b) { put16(b, 20 * 256 + 29, 11); }, boundary}, // past the image's end
        {[](Bytes& b) { put24(b, 21, 40); }, boundary},            // descriptor past the end
        {[](Bytes& b) { put16(b, 24, 20 * 256 + 1); }, boundary},  // contiguous, one byte too long
    };
    for (const Case& c : cases) {
        Bytes bytes = image();
        c.damage(bytes);
        EXPECT_EQ(failureOf([&] { yarrow::externalBootRanges(bytes, 10 * 256); }), c.message);
    }
    Bytes contiguous = image();
    // Twenty sectors from sector 20 end exactly at the image's end, one byte less than the last
    // refused case. A nonzero size also means that sector 20 is no longer read as a descriptor, so
    // a single range results.
    put16(contiguous, 24, 20 * 256);
    ASSERT_EQ(yarrow::externalBootRanges(contiguous, 10 * 256).size(), 1u);
    EXPECT_EQ(yarrow::externalBootRanges(contiguous, 10 * 256)[0].length, 20u * 256);
}

class Extraction : public VolumeFilesTest {};

TEST_F(Extraction, CopiesTheVolumeIntoItsOwnFile) {
    const Bytes second = decbDisk("TWO");
    const QUrl image = write("image.dsk", concat({os9Volume(), decbDisk("ONE"), second}));
    ASSERT_TRUE(Backend::extractVolume("decb:322560:161280", image, url("volume.dsk")));
    EXPECT_EQ(read("volume.dsk"), second);
    ASSERT_TRUE(Backend::extractVolume("os9:0:161280", image, url("volume.dsk")));
    EXPECT_EQ(read("volume.dsk"), os9Volume());

    YarrowDiskImageEditorError error;
    // Offset 0 holds the OS-9 volume, so this id matches nothing that discovery finds. The id is
    // checked against the image as it is now, not merely taken apart for an offset.
    EXPECT_FALSE(Backend::extractVolume("decb:0:161280", image, url("volume.dsk"), &error));
    EXPECT_EQ(error.localizedDescription,
              QStringLiteral("The selected volume no longer matches this image. Reopen "
                             "the editor and choose it again."));
    // The working image itself, also through a link, is no volume file.
    std::filesystem::create_symlink(folder.file("image.dsk"), folder.file("link.dsk"));
    // The link has another path but the same file behind it; comparing names alone would let the
    // volume overwrite the image it is read from.
    for (const char* target : {"image.dsk", "link.dsk"}) {
        EXPECT_FALSE(Backend::extractVolume("os9:0:161280", image, url(target), &error));
        EXPECT_EQ(error.localizedDescription,
                  QStringLiteral("Extract a volume to a separate private working file."));
    }
    EXPECT_EQ(read("image.dsk").size(), 3u * 161280);
}

TEST_F(Extraction, ExternalBootFieldsStayInTheWorkingImage) {
    ExternalBoot boot;
    const QUrl image = write("image.dsk", boot.image);
    ASSERT_TRUE(Backend::extractVolume("os9:0:161280", image, url("volume.dsk")));
    Bytes volume = read("volume.dsk");
    // Three bytes of sector and two of size are cleared in the copy, since sector 640 does not
    // exist in a file of 630 sectors.
    EXPECT_EQ(Bytes(volume.begin() + 21, volume.begin() + 26), Bytes(5, 0));
    EXPECT_TRUE(Backend::inspectImageAtURL(url("volume.dsk")).has_value());

    // An edit of the volume file (a byte of the volume name) goes back; the boot fields stay.
    volume[40] = 'Q';
    write("volume.dsk", volume);
    ASSERT_TRUE(Backend::replaceVolume("os9:0:161280", image, url("volume.dsk")));
    // The volume file holds zeros in bytes 21 to 25, yet the image must keep its own values there;
    // a plain copy back would lose the boot file.
    Bytes expected = boot.image;
    expected[40] = 'Q';
    EXPECT_EQ(read("image.dsk"), expected);
}

TEST_F(Extraction, ReplaceWritesAnEditedDiskBack) {
    const QUrl image = write("image.dsk", concat({os9Volume(), decbDisk("ONE"), decbDisk("TWO")}));
    DecbBuilder edited;
    edited.addFile("NEW", "TXT", Bytes(5000, 'n'), 3, 255);
    write("volume.dsk", edited.bytes());
    ASSERT_TRUE(Backend::replaceVolume("decb:161280:161280", image, url("volume.dsk")));
    EXPECT_EQ(read("image.dsk"), concat({os9Volume(), edited.bytes(), decbDisk("TWO")}));
}

TEST_F(Extraction, ReplaceRefusesAnotherSizeOrKindAndChangesNothing) {
    const QUrl image = write("image.dsk", concat({os9Volume(), decbDisk("ONE")}));
    const QByteArray before = hash("image.dsk");
    YarrowDiskImageEditorError error;

    // 256 bytes longer: still a valid OS-9 volume of one more sector.
    Bytes longer = os9Volume(631);
    write("volume.dsk", longer);
    // The longer file is valid by itself, so the refusal that follows rests on the size alone.
    EXPECT_TRUE(Backend::inspectImageAtURL(url("volume.dsk")).has_value());
    EXPECT_FALSE(Backend::replaceVolume("os9:0:161280", image, url("volume.dsk"), &error));
    EXPECT_EQ(error.localizedDescription, kChanged);
    EXPECT_EQ(hash("image.dsk"), before);

    // A valid OS-9 volume of the same size written back over the Disk BASIC disk.
    write("volume.dsk", os9Volume());
    // Here the size agrees, 161280 bytes on both sides, and only the kind differs.
    EXPECT_FALSE(Backend::replaceVolume("decb:161280:161280", image, url("volume.dsk"), &error));
    EXPECT_EQ(error.localizedDescription, kChanged);
    EXPECT_EQ(hash("image.dsk"), before);

    // A volume file that no longer validates.
    Bytes broken = decbDisk("ONE");
    broken[DecbBuilder::kGranuleTable] = 0xCA;
    write("volume.dsk", broken);
    EXPECT_FALSE(Backend::replaceVolume("decb:161280:161280", image, url("volume.dsk"), &error));
    // Size and kind fit, so the validation's own sentence is passed on, not the general one about
    // a changed volume.
    EXPECT_EQ(error.localizedDescription,
              QStringLiteral("The Disk BASIC allocation chain has an invalid terminator."));
    EXPECT_EQ(hash("image.dsk"), before);
}

class Inspection : public VolumeFilesTest {};

TEST_F(Inspection, DescribesAnOs9Volume) {
    Os9Builder b;
    b.addFile(b.root(), "Startup", Bytes(300, 's')); // 3 sectors with its descriptor
    const auto found = Backend::inspectImageAtURL(write("volume.dsk", b.bytes()));
    ASSERT_TRUE(found.has_value());
    const QVariantMap& info = *found;
    EXPECT_EQ(info.size(), 9);
    EXPECT_EQ(info["format"].toString(), "os9");
    EXPECT_EQ(info["format_name"].toString(), "OS-9 RBF");
    EXPECT_EQ(info["byte_count"].toLongLong(), 161280);
    EXPECT_EQ(info["writable"].toBool(), true);
    EXPECT_EQ(info["capacity_bytes"].toLongLong(), 161280);
    EXPECT_EQ(info["used_bytes"].toLongLong(), 10 * 256); // LSN0, bitmap, root (5), Startup (3)
    EXPECT_EQ(info["free_bytes"].toLongLong(), 620 * 256);
    EXPECT_EQ(info["allocation_unit_bytes"].toLongLong(), 256);
    EXPECT_EQ(info["protected_suffix_bytes"].toLongLong(), 0);
}

TEST_F(Inspection, DescribesADiskBasicDiskWithSupplementaryTracks) {
    DecbBuilder d(2);
    d.addFile("BIG", "BIN", Bytes(5000, 'b'));
    const auto found = Backend::inspectImageAtURL(write("volume.dsk", d.bytes()));
    ASSERT_TRUE(found.has_value());
    const QVariantMap& info = *found;
    EXPECT_EQ(info["format"].toString(), "decb");
    EXPECT_EQ(info["format_name"].toString(), "Disk BASIC");
    EXPECT_EQ(info["byte_count"].toLongLong(), 161280 + 2 * 4608);
    // The 68 granules of 2304 bytes are 34 of the 35 tracks; the directory track and the
    // supplementary tracks do not count as capacity.
    EXPECT_EQ(info["capacity_bytes"].toLongLong(), 156672);
    EXPECT_EQ(info["used_bytes"].toLongLong(), 3 * 2304);
    EXPECT_EQ(info["free_bytes"].toLongLong(), 65 * 2304);
    EXPECT_EQ(info["allocation_unit_bytes"].toLongLong(), 2304);
    EXPECT_EQ(info["protected_suffix_bytes"].toLongLong(), 9216);
}

TEST_F(Inspection, RefusesContainersAndBrokenVolumes) {
    YarrowDiskImageEditorError error;
    Bytes jvc = concat({Bytes{18}, decbDisk("ONE")});
    EXPECT_FALSE(Backend::inspectImageAtURL(write("volume.dsk", jvc), &error));
    EXPECT_EQ(error.localizedDescription,
              QStringLiteral("The editor currently supports raw disk images. Other image "
                             "containers are preserved but cannot be edited here."));
    // A size that is not the OS-9 total makes it a Disk BASIC volume, whose layout is wrong.
    Bytes os9 = os9Volume();
    os9.resize(os9.size() + 256);
    // The volume still declares 630 sectors while the file has 631. Taken as Disk BASIC, the 256
    // extra bytes are no whole track, so that layout is refused too.
    EXPECT_FALSE(Backend::inspectImageAtURL(write("volume.dsk", os9), &error));
    EXPECT_EQ(error.localizedDescription,
              QStringLiteral(
                  "Disk BASIC editing requires a complete 35-track raw filesystem, optionally followed by "
                  "whole supplementary tracks. Other image layouts are preserved but cannot be edited "
                  "here."));
}

} // namespace
