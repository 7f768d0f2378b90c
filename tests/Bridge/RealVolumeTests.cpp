// Real disk images that other people made: every volume is found and validated (or refused
// for its real fault), every directory listed, every file read, and the OS-9 modules on them
// identified with good CRCs.
#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "FixtureFile.h"
#include "VolumeTestSupport.h"

#include <QMap>
#include <QStringList>

using namespace volumes;
using Backend = YarrowDiskImageEditorBackend;

namespace {

Bytes fixture(const std::string& relative) {
    return fixtureFile::bytes(relative);
}

// What a walk of a whole volume found.
struct Walk {
    int directories = 1; // the root
    int files = 0;
    // Counts modules rather than files, since one file can hold several and each has its own CRC
    // line in the report.
    int modules = 0;
    // Paths of files with a bad module. A path is added once however many of its modules mismatch.
    QStringList mismatches;
    // Names of files and directories directly in the root, in listing order, so a comparison with
    // a fixed list checks the order too.
    QStringList rootNames;
    QMap<QString, QByteArray> contents; // by path
};

// The two helpers share image.dsk: discover() writes it and walk() extracts from it, so a test
// calls discover() first. walk() leaves its extracted copy in volume.dsk, which a test may go on
// to edit.
class RealVolumes : public VolumeFilesTest {
  protected:
    // A refusal is recorded as a failure and comes back as an empty list, so the size assertion in
    // the calling test stops it before it indexes volumes[0].
    QVariantList discover(const Bytes& image) {
        YarrowDiskImageEditorError error;
        const auto found = Backend::discoverVolumesAtURL(write("image.dsk", image), &error);
        EXPECT_TRUE(found.has_value()) << error.localizedDescription.toStdString();
        return found.value_or(QVariantList());
    }

    // Extracts the volume and walks it: lists every directory, reads every file, identifies
    // every file that starts like a 6809 module.
    Walk walk(const QString& id) {
        Walk result;
        EXPECT_TRUE(Backend::extractVolume(id, url("image.dsk"), url("volume.dsk")));
        const QUrl volume = url("volume.dsk");
        EXPECT_TRUE(Backend::inspectImageAtURL(volume).has_value());
        // The empty path names the root. Directories are taken from the front and subdirectories
        // added at the back, so the walk goes level by level without recursion and ends when no
        // directory is left.
        QStringList pending{QString()};
        while (!pending.isEmpty()) {
            const QString directory = pending.takeFirst();
            YarrowDiskImageEditorError error;
            const auto entries = Backend::listDirectory(directory, volume, &error);
            EXPECT_TRUE(entries.has_value())
                << directory.toStdString() << ": " << error.localizedDescription.toStdString();
            // A directory that could not be listed counts as empty here. Its failure is already
            // recorded, and the rest of the volume is still walked.
            for (const QVariant& item : entries.value_or(QVariantList())) {
                const QVariantMap entry = item.toMap();
                const QString path = entry["path"].toString();
                if (directory.isEmpty())
                    result.rootNames.append(entry["name"].toString());
                if (entry["is_directory"].toBool()) {
                    ++result.directories;
                    pending.append(path);
                    continue;
                }
                ++result.files;
                const auto bytes = Backend::readFile(path, volume, &error);
                EXPECT_TRUE(bytes.has_value())
                    << path.toStdString() << ": " << error.localizedDescription.toStdString();
                // A file that could not be read is still entered, with empty contents, so the map
                // has a key for each file path met.
                result.contents.insert(path, bytes.value_or(QByteArray()));
                // The size in the directory listing must equal the number of bytes read. Testing
                // bytes first also keeps the lines below from using an empty optional.
                if (!bytes || entry["size"].toLongLong() != bytes->size()) {
                    ADD_FAILURE() << path.toStdString() << " size";
                    continue;
                }
                // 0x87 0xCD are the sync bytes that open an OS-9 module. The length is tested
                // first because at() needs a valid index, and the casts matter where char is
                // signed: 0x87 would otherwise compare as -121.
                if (bytes->size() < 2 || uint8_t(bytes->at(0)) != 0x87 || uint8_t(bytes->at(1)) != 0xCD)
                    continue;
                const auto report = Backend::identifyFile(path, volume, &error);
                EXPECT_TRUE(report.has_value())
                    << path.toStdString() << ": " << error.localizedDescription.toStdString();
                const QString text = report.value_or(QString());
                // "CRC: Mismatch" contains "CRC: " as well, so the count covers good and bad
                // modules alike.
                result.modules += int(text.count(QStringLiteral("CRC: ")));
                if (text.contains(QStringLiteral("CRC: Mismatch")))
                    result.mismatches.append(path);
            }
        }
        return result;
    }
};

TEST_F(RealVolumes, CocoSdcCommanderOs9Disk) {
    const QVariantList volumes = discover(fixture("os9/sdccmdr_os9_80ds.dsk"));
    ASSERT_EQ(volumes.size(), 1);
    // 737280 bytes are 2880 sectors of 256: 80 tracks, two sides, 18 sectors a track.
    EXPECT_EQ(volumes[0].toMap()["id"].toString(), "os9:0:737280");
    EXPECT_EQ(volumes[0].toMap()["name"].toString(), QString::fromUtf8("OS-9 \u2014 CoCo Disk"));
    const Walk found = walk("os9:0:737280");
    EXPECT_TRUE(found.rootNames.contains("sdccmdr"));
    EXPECT_TRUE(found.rootNames.contains("err.txt"));
    EXPECT_TRUE(found.rootNames.contains("os9"));
    // With two directories in all, one of these 20 names is a subdirectory and 19 are files. The
    // 22 files counted below therefore leave 3 inside that subdirectory.
    EXPECT_EQ(found.rootNames.size(), 20) << found.rootNames.join(' ').toStdString();
    EXPECT_EQ(found.modules, 2); // sdccmdr and test
    EXPECT_TRUE(found.mismatches.isEmpty()) << found.mismatches.join(' ').toStdString();
    EXPECT_EQ(found.directories, 2);
    EXPECT_EQ(found.files, 22);
}

TEST_F(RealVolumes, Level2UpgradeWindowDiskWithARootWithoutLinksOpensAndEdits) {
    // The root directory's descriptor records a link count of 0, as other tools write it.
    const Bytes image = fixture("os9/l2upgrade_windisk_40ds.dsk");
    // Guards the premise of the test: the root descriptor is at LSN 2 on this disk, and byte 8 of
    // a descriptor is its link count. With another value there, the test would pass without trying
    // the case it is for.
    ASSERT_EQ(image[2 * 256 + 8], 0);
    const QVariantList volumes = discover(image);
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].toMap()["name"].toString(), QString::fromUtf8("OS-9 \u2014 for Bro. Jeremy"));
    const Walk found = walk(volumes[0].toMap()["id"].toString());
    EXPECT_EQ(found.rootNames, QStringList({"CMDS", "MODULES"}));
    EXPECT_EQ(found.modules, 4);
    EXPECT_TRUE(found.mismatches.isEmpty()) << found.mismatches.join(' ').toStdString();

    // An import and a delete written back into the image leave every file as it was.
    const QString id = volumes[0].toMap()["id"].toString();
    // This is the copy that walk() extracted. The import and the delete change only this file, and
    // image.dsk stays as it was until replaceVolume().
    const QUrl volume = url("volume.dsk");
    // 3000 bytes need 12 sectors, the last holding 184 bytes, so the import has to allocate
    // several sectors and end in a partly filled one.
    const QByteArray data(3000, 'q');
    YarrowDiskImageEditorError error;
    ASSERT_TRUE(Backend::importData(data, "Extra", "CMDS", volume, 0, false, false, &error))
        << error.localizedDescription.toStdString();
    EXPECT_EQ(Backend::readFile("CMDS/Extra", volume, &error), data);
    ASSERT_TRUE(Backend::deleteEntry("CMDS/Extra", false, volume, &error))
        << error.localizedDescription.toStdString();
    ASSERT_TRUE(Backend::replaceVolume(id, url("image.dsk"), volume, &error))
        << error.localizedDescription.toStdString();
    // walk() extracts from image.dsk again, so the comparison sees what was written back and not
    // the edited copy. It compares paths and contents, not raw sectors.
    const Walk again = walk(id);
    EXPECT_EQ(again.files, found.files);
    EXPECT_EQ(again.contents, found.contents);
}

TEST_F(RealVolumes, ShortBbsDiskIsRefusedForItsMissingTail) {
    const Bytes image = fixture("os9/os9l2bbs_80ss_short.dsk");
    YarrowDiskImageEditorError error;
    EXPECT_FALSE(Backend::discoverVolumesAtURL(write("image.dsk", image), &error).has_value());
    // The exact text matters: a refusal for some other reason would also make the line above pass.
    EXPECT_EQ(error.localizedDescription,
              QStringLiteral("The OS-9 declared volume extent is outside the image."));

    // The missing sectors are unallocated: given back as zeros, the volume is whole.
    Bytes padded = image;
    // 1440 sectors are 80 tracks of 18 on one side, 368640 bytes. resize() keeps the bytes already
    // there and only appends.
    padded.resize(1440 * 256, 0);
    const QVariantList volumes = discover(padded);
    ASSERT_EQ(volumes.size(), 1);
    const Walk found = walk(volumes[0].toMap()["id"].toString());
    EXPECT_EQ(found.directories, 19);
    EXPECT_EQ(found.files, 169);
    EXPECT_EQ(found.modules, 96);
    EXPECT_TRUE(found.mismatches.isEmpty()) << found.mismatches.join(' ').toStdString();
}

TEST_F(RealVolumes, DiskBasicDisks) {
    struct Disk {
        const char* file;
        QStringList names;
    };
    // Names are in the order the listing returns them. "*.BAS" is a literal file name, and walk()
    // must be able to read it by that path like any other.
    const std::vector<Disk> disks = {
        {"decb/mid2coco_psg_decb.dsk",
         {"GO.BIN", "MAKESND.BAS", "P.BAS", "PSGLOADR.BIN", "PSGPLAY.BIN", "PSGPLAYR.BIN", "PSGPLY16.BAS",
          "PSGPLY16.BIN", "PSGPLY32.BAS", "PSGPLY32.BIN"}},
        {"decb/splinter_decb.dsk", {"*.BAS", "SPLINTER.BAS", "SPLINTER.BIN"}},
        {"decb/memtest2023_decb.dsk", {"MEMT2023.BIN"}},
    };
    for (const Disk& disk : disks) {
        const QVariantList volumes = discover(fixture(disk.file));
        ASSERT_EQ(volumes.size(), 1) << disk.file;
        // 161280 bytes are 35 tracks of 18 sectors of 256 bytes.
        EXPECT_EQ(volumes[0].toMap()["id"].toString(), "decb:0:161280");
        EXPECT_EQ(volumes[0].toMap()["name"].toString(), "Disk BASIC");
        const Walk found = walk("decb:0:161280");
        EXPECT_EQ(found.rootNames, disk.names)
            << disk.file << ": " << found.rootNames.join(' ').toStdString();
    }
    // Lengths from the granule chains and last-sector counts, as the disks' own loaders expect.
    discover(fixture("decb/splinter_decb.dsk"));
    ASSERT_TRUE(Backend::extractVolume("decb:0:161280", url("image.dsk"), url("volume.dsk")));
    // Eight full granules of 2304 bytes make 18432. The remaining 1737 are six full sectors and
    // 201 bytes of a seventh. A failed read shows up as size 0.
    EXPECT_EQ(Backend::readFile("SPLINTER.BIN", url("volume.dsk")).value_or(QByteArray()).size(), 20169);
    // The lower-case path must find SPLINTER.BAS, so this checks the lookup as well as the length.
    EXPECT_EQ(Backend::readFile("splinter.bas", url("volume.dsk")).value_or(QByteArray()).size(), 51);
    // Called for its side effect: it puts this disk into image.dsk, from which the next line
    // extracts.
    discover(fixture("decb/memtest2023_decb.dsk"));
    ASSERT_TRUE(Backend::extractVolume("decb:0:161280", url("image.dsk"), url("volume.dsk")));
    EXPECT_EQ(Backend::readFile("MEMT2023.BIN", url("volume.dsk")).value_or(QByteArray()).size(), 3233);
}

TEST_F(RealVolumes, TrackContainersArePreservedUnconverted) {
    for (const char* file : {"containers/mid2coco_psg_35ss.dmk", "containers/coco3fpga_boot_35ss_damaged.dmk",
                             "containers/flsdcmdr_flex_35ss.sdf"}) {
        YarrowDiskImageEditorError error;
        // Calls the backend directly because discover() would record the expected refusal as a
        // failure.
        EXPECT_FALSE(Backend::discoverVolumesAtURL(write("image.dsk", fixture(file)), &error).has_value());
        EXPECT_EQ(error.localizedDescription,
                  QStringLiteral("The editor supports raw floppy and hard-drive images; "
                                 "other containers are preserved without conversion."))
            << file;
    }
}

} // namespace
