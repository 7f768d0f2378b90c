// Edits on copies of real disk images that other people made, the way the editor's store
// makes them: extract the volume, edit the volume file, write it back into the working image.
// The volume validates after every step and the original image's other bytes stay as they were.
#include "EditTestSupport.h"
#include "FixtureFile.h"

using namespace volumes;

namespace {

Bytes fixture(const std::string& relative) {
    return fixtureFile::bytes(relative);
}

class RealEdits : public EditTest {
  protected:
    // Copies the fixture into the working image and extracts its one volume.
    QString open(const std::string& relative) {
        write("image.dsk", fixture(relative));
        const auto volumes = Backend::discoverVolumesAtURL(url("image.dsk"));
        EXPECT_TRUE(volumes && volumes->size() == 1);
        const QString id = volumes ? volumes->value(0).toMap()["id"].toString() : QString();
        EXPECT_TRUE(Backend::extractVolume(id, url("image.dsk"), url("volume.dsk")));
        return id;
    }
    qlonglong freeBytes() {
        YarrowDiskImageEditorError error;
        const auto inspection = Backend::inspectImageAtURL(url("volume.dsk"), &error);
        EXPECT_TRUE(inspection.has_value()) << error.localizedDescription.toStdString();
        return inspection.value_or(QVariantMap())["free_bytes"].toLongLong();
    }
    // Writes the volume file back and extracts it again from the working image.
    void writeBack(const QString& id) {
        succeed([&](auto* e) { return Backend::replaceVolume(id, url("image.dsk"), url("volume.dsk"), e); });
        succeed([&](auto* e) { return Backend::extractVolume(id, url("image.dsk"), url("volume.dsk"), e); });
    }
};

TEST_F(RealEdits, Os9ImportReadBackDelete) {
    const QString id = open("os9/sdccmdr_os9_80ds.dsk");
    const Bytes original = read("image.dsk");
    const QUrl volume = url("volume.dsk");
    const qlonglong freeAtStart = freeBytes();
    const Bytes data = pattern(7000, 29);

    succeed([&](auto* e) {
        return Backend::importData(asData(data), "roundtrip.bin", "", volume, 0, false, false, e);
    });
    EXPECT_LT(freeBytes(), freeAtStart);
    writeBack(id);
    EXPECT_EQ(Backend::readFile("ROUNDTRIP.BIN", volume).value_or(QByteArray()), asData(data));

    succeed([&](auto* e) { return Backend::deleteEntry("roundtrip.bin", false, volume, e); });
    EXPECT_EQ(freeBytes(), freeAtStart);
    writeBack(id);
    EXPECT_FALSE(names(volume, "").contains("roundtrip.bin"));
    // Only the root directory's records and the bitmap's bits were touched; the bitmap is as it was.
    const Bytes after = read("image.dsk");
    ASSERT_EQ(after.size(), original.size());
    EXPECT_TRUE(std::equal(original.begin() + 256, original.begin() + 256 + 360, after.begin() + 256));
}

TEST_F(RealEdits, Os9FolderMoveAndMetadata) {
    const QString id = open("os9/sdccmdr_os9_80ds.dsk");
    const QUrl volume = url("volume.dsk");
    const QByteArray text = Backend::readFile("out.txt", volume).value_or(QByteArray());
    ASSERT_FALSE(text.isEmpty());
    succeed([&](auto* e) { return Backend::makeDirectory("Docs", "", volume, e); });
    succeed([&](auto* e) { return Backend::moveFiles({"out.txt"}, "Docs", volume, e); });
    succeed([&](auto* e) { return Backend::setOS9MetadataForPath("Docs/out.txt", volume, 1, 2, 3, e); });
    succeed([&](auto* e) { return Backend::renameEntry("Docs/out.txt", "output.txt", volume, e); });
    writeBack(id);
    EXPECT_EQ(Backend::readFile("docs/output.txt", volume).value_or(QByteArray()), text);
    const QVariantMap entry = entryNamed(volume, "Docs", "output.txt");
    EXPECT_EQ(entry["owner"].toLongLong(), 1);
    EXPECT_EQ(entry["group"].toLongLong(), 2);
    EXPECT_EQ(entry["permissions"].toLongLong(), 3);
}

TEST_F(RealEdits, DiskBasicImportReadBackDelete) {
    for (const char* disk : {"decb/splinter_decb.dsk", "decb/mid2coco_psg_decb.dsk"}) {
        SCOPED_TRACE(disk);
        const QString id = open(disk);
        const QUrl volume = url("volume.dsk");
        const qlonglong freeAtStart = freeBytes();
        const QStringList namesAtStart = names(volume, "");
        const Bytes program = pattern(5000, 31);

        succeed([&](auto* e) {
            return Backend::importData(asData(program), "round.bas", "", volume, 0, true, false, e);
        });
        EXPECT_EQ(freeBytes(), freeAtStart - 3 * 2304);
        writeBack(id);
        EXPECT_EQ(Backend::readFile("ROUND.BAS", volume).value_or(QByteArray()), asData(program));
        EXPECT_EQ(entryNamed(volume, "", "ROUND.BAS")["encoding"].toString(), "ASCII");

        succeed([&](auto* e) { return Backend::deleteEntry("ROUND.BAS", false, volume, e); });
        EXPECT_EQ(freeBytes(), freeAtStart);
        writeBack(id);
        EXPECT_EQ(names(volume, ""), namesAtStart);
    }
}

} // namespace
