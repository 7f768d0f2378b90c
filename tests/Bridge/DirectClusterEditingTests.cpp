// Direct edits of OS-9 volumes whose clusters span several sectors: allocation of whole
// clusters, segment lists, directory records and growth, the dates of new descriptors, and the
// record of the sectors each edit writes.
#include "Bridge/DirectClusterEditing.h"
#include "Bridge/FileMoves.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeInspection.h"
#include "EditTestSupport.h"

#include <algorithm>
#include <functional>

using namespace volumes;
using namespace yarrow;

namespace {

// A fresh volume of 630 sectors and 4 sectors per cluster. Its layout:
//   cluster 0 (sectors 0-3): LSN0 and the one bitmap sector (20 bitmap bytes)
//   cluster 1 (sector 4): the root's descriptor; cluster 2 (sectors 8-11): the root's records
//   clusters 3 to 156 free; cluster 157 (sectors 628-631) runs past the end, never allocated.
constexpr uint32_t kRootRecords = 8 * 256;

class DirectEdits : public EditTest {
  protected:
    Os9Builder fresh{630, 4};
};

TEST_F(DirectEdits, NewFileOfAThousandBytesOnFourSectorClusters) {
    Os9Builder& b = fresh;
    ASSERT_EQ(b.root(), 4u);
    ASSERT_EQ(b.bytes()[256], 0xE0); // clusters 0, 1 and 2 in use
    const QUrl volume = write("volume.dsk", b.bytes());
    const Bytes data = pattern(1000);

    succeed(
        [&](auto* e) { return Backend::importData(asData(data), "notes", "", volume, 0, false, false, e); });
    const Bytes after = read("volume.dsk");

    // The descriptor takes the lowest free cluster, 3: sector 12.
    const size_t fd = 12 * 256;
    EXPECT_EQ(after[fd], 11); // owner read and write, public read
    EXPECT_EQ(Bytes(after.begin() + fd + 1, after.begin() + fd + 3), Bytes({0, 0})); // owner 0
    EXPECT_EQ(Bytes(after.begin() + fd + 3, after.begin() + fd + 8), Bytes({124, 5, 17, 13, 45}));
    EXPECT_EQ(after[fd + 8], 1);             // link count
    EXPECT_EQ(big(after, fd + 9, 4), 1000u); // size
    EXPECT_EQ(Bytes(after.begin() + fd + 13, after.begin() + fd + 16), Bytes({124, 5, 17}));
    // Sectors 13-15 (the descriptor cluster's spare sectors) hold the first 768 bytes, cluster 4
    // (sectors 16-19) follows in the same group: one merged segment of 7 sectors from 13.
    EXPECT_EQ(Bytes(after.begin() + fd + 16, after.begin() + fd + 26),
              Bytes({0, 0, 13, 0, 7, 0, 0, 0, 0, 0}));
    // Clusters 0 to 4 in use.
    EXPECT_EQ(after[256], 0xF8);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), after.begin() + 13 * 256));
    // The record goes into the root's first free slot, after ".." and ".".
    const Bytes record(after.begin() + kRootRecords + 64, after.begin() + kRootRecords + 96);
    Bytes expected(32, 0);
    const std::string name = "notes";
    std::copy(name.begin(), name.end(), expected.begin());
    expected[4] |= 0x80;
    expected[31] = 12;
    EXPECT_EQ(record, expected);
    EXPECT_EQ(big(after, 4 * 256 + 9, 4), 96u); // the root grew by one record

    EXPECT_EQ(Backend::readFile("notes", volume).value_or(QByteArray()), asData(data));
    const QVariantMap entry = entryNamed(volume, "", "notes");
    EXPECT_EQ(entry["modified"].toDouble(), 1715953500.0); // 2024-05-17 13:45 as stored
}

TEST_F(DirectEdits, ARunThatDoesNotFollowTheDescriptorClusterGetsItsOwnSegment) {
    fresh.setInUse(16, true); // cluster 4 taken (by nothing in particular)
    const QUrl volume = write("volume.dsk", fresh.bytes());
    succeed([&](auto* e) {
        return Backend::importData(asData(pattern(1000)), "notes", "", volume, 0, false, false, e);
    });
    const Bytes after = read("volume.dsk");
    const size_t segments = 12 * 256 + 16;
    EXPECT_EQ(Bytes(after.begin() + segments, after.begin() + segments + 15),
              Bytes({0, 0, 13, 0, 3, 0, 0, 20, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(after[256], 0xFC); // clusters 0 to 5
    EXPECT_EQ(Backend::readFile("notes", volume).value_or(QByteArray()), asData(pattern(1000)));
}

TEST_F(DirectEdits, NewDirectoryHoldsItsTwoRecordsOnly) {
    const QUrl volume = write("volume.dsk", fresh.bytes());
    succeed([&](auto* e) { return Backend::makeDirectory("Games", "", volume, e); });
    const Bytes after = read("volume.dsk");
    const size_t fd = 12 * 256;
    EXPECT_EQ(after[fd], 191);
    EXPECT_EQ(big(after, fd + 9, 4), 64u);
    EXPECT_EQ(Bytes(after.begin() + fd + 16, after.begin() + fd + 21), Bytes({0, 0, 13, 0, 3}));
    Bytes parent(32, 0), self(32, 0);
    parent[0] = '.';
    parent[1] = '.' | 0x80;
    parent[31] = 4;
    self[0] = '.' | 0x80;
    self[31] = 12;
    EXPECT_EQ(Bytes(after.begin() + 13 * 256, after.begin() + 13 * 256 + 32), parent);
    EXPECT_EQ(Bytes(after.begin() + 13 * 256 + 32, after.begin() + 13 * 256 + 64), self);
    EXPECT_EQ(after[256], 0xF0);

    const QVariantMap entry = entryNamed(volume, "", "Games");
    EXPECT_TRUE(entry["is_directory"].toBool());
    EXPECT_EQ(entry["attributes"].toString(), "d r w e pr pw pe");
    EXPECT_EQ(entry["size"].toLongLong(), 64);
    EXPECT_TRUE(names(volume, "Games").isEmpty());
    // Files go into it like anywhere else.
    succeed([&](auto* e) {
        return Backend::importData(asData(pattern(2000)), "big", "Games", volume, 0, false, false, e);
    });
    EXPECT_EQ(Backend::readFile("games/BIG", volume).value_or(QByteArray()), asData(pattern(2000)));
}

TEST_F(DirectEdits, ReplacingAFileReusesItsClustersAndItsSlot) {
    const QUrl volume = write("volume.dsk", fresh.bytes());
    succeed([&](auto* e) {
        return Backend::importData(asData(pattern(1000)), "a", "", volume, 0, false, false, e);
    });
    const Bytes first = read("volume.dsk");
    succeed([&](auto* e) {
        return Backend::importData(asData(pattern(100, 40)), "A", "", volume, 0, false, true, e);
    });
    const Bytes after = read("volume.dsk");
    // The old descriptor's cluster is free again before the new one is taken: the same sector 12,
    // the same slot, one cluster only; cluster 4 is free again.
    EXPECT_EQ(after[kRootRecords + 64], 'A' | 0x80);
    EXPECT_EQ(after[kRootRecords + 95], 12);
    EXPECT_EQ(big(after, 4 * 256 + 9, 4), 96u);
    EXPECT_EQ(Bytes(after.begin() + 12 * 256 + 16, after.begin() + 12 * 256 + 26),
              Bytes({0, 0, 13, 0, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(first[256], 0xF8);
    EXPECT_EQ(after[256], 0xF0);
    EXPECT_EQ(names(volume, ""), QStringList({"A"}));
    EXPECT_EQ(Backend::readFile("a", volume).value_or(QByteArray()), asData(pattern(100, 40)));
}

TEST_F(DirectEdits, ADirectoryWithoutAFreeSlotGrowsByOneRecord) {
    // The root's cluster holds 32 records: fill it, then add one more file.
    const QUrl volume = write("volume.dsk", fresh.bytes());
    for (int i = 0; i < 30; ++i)
        succeed([&](auto* e) {
            return Backend::importData(QByteArray(), QString("f%1").arg(i), "", volume, 0, false, false, e);
        });
    Bytes before = read("volume.dsk");
    ASSERT_EQ(big(before, 4 * 256 + 9, 4), 1024u);
    succeed(
        [&](auto* e) { return Backend::importData(QByteArray(), "last", "", volume, 0, false, false, e); });
    const Bytes after = read("volume.dsk");
    // Thirty descriptors took clusters 3 to 32; the new descriptor takes cluster 33 (sector 132),
    // and the root's new cluster 34 (sector 136) cannot continue its segment at sector 12.
    EXPECT_EQ(big(after, 4 * 256 + 9, 4), 1056u);
    EXPECT_EQ(Bytes(after.begin() + 4 * 256 + 16, after.begin() + 4 * 256 + 26),
              Bytes({0, 0, 8, 0, 4, 0, 0, 136, 0, 4}));
    EXPECT_EQ(after[136 * 256], 'l');
    EXPECT_EQ(after[136 * 256 + 31], 132);
    EXPECT_EQ(names(volume, "").size(), 31);
}

TEST_F(DirectEdits, DeletingOneOfTwoLinksKeepsTheFile) {
    Os9Builder& b = fresh;
    const uint32_t dir = b.addDirectory(b.root(), "other");
    const uint32_t fd = b.addFile(b.root(), "shared", pattern(900));
    b.addEntry(dir, "alias", fd);
    b.bytes()[b.descriptor(fd) + 8] = 2;
    const QUrl volume = write("volume.dsk", b.bytes());
    const Bytes before = read("volume.dsk");

    succeed([&](auto* e) { return Backend::deleteEntry("shared", false, volume, e); });
    Bytes after = read("volume.dsk");
    EXPECT_EQ(after[b.descriptor(fd) + 8], 1);
    EXPECT_TRUE(std::equal(before.begin() + 256, before.begin() + 512, after.begin() + 256)); // bitmap kept
    EXPECT_EQ(Backend::readFile("other/alias", volume).value_or(QByteArray()), asData(pattern(900)));

    // The last link frees the descriptor's cluster and the data's.
    succeed([&](auto* e) { return Backend::deleteEntry("other/alias", false, volume, e); });
    after = read("volume.dsk");
    const QVariantMap inspection = Backend::inspectImageAtURL(volume).value_or(QVariantMap());
    EXPECT_EQ(inspection["used_bytes"].toLongLong(), 5 * 1024); // clusters 0, 1, 2 and the folder's two
}

TEST_F(DirectEdits, RenameRewritesTheRecordOnly) {
    const uint32_t fd = fresh.addFile(fresh.root(), "old", pattern(10));
    const QUrl volume = write("volume.dsk", fresh.bytes());
    const Bytes before = read("volume.dsk");
    succeed([&](auto* e) { return Backend::renameEntry("OLD", "Newer", volume, e); });
    const Bytes after = read("volume.dsk");
    Bytes expected = before;
    const Bytes record = {'N', 'e', 'w', 'e', 'r' | 0x80};
    std::fill_n(expected.begin() + kRootRecords + 64, 29, 0);
    std::copy(record.begin(), record.end(), expected.begin() + kRootRecords + 64);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after[kRootRecords + 95], fd);
}

TEST_F(DirectEdits, MetadataChangesThreeBytes) {
    const uint32_t fd = fresh.addFile(fresh.root(), "tool", pattern(10));
    const QUrl volume = write("volume.dsk", fresh.bytes());
    Bytes expected = read("volume.dsk");
    succeed([&](auto* e) { return Backend::setOS9MetadataForPath("tool", volume, 7, 200, 5, e); });
    expected[fresh.descriptor(fd)] = 5;
    expected[fresh.descriptor(fd) + 1] = 200;
    expected[fresh.descriptor(fd) + 2] = 7;
    EXPECT_EQ(read("volume.dsk"), expected);
}

TEST_F(DirectEdits, TheFortyEighthSegmentIsNeverFilled) {
    VolumeBytes bytes = fresh.bytes();
    Node file;
    file.descriptorSector = 20;
    for (unsigned i = 0; i < 47; ++i)
        appendSegment(bytes, file, 100 + 8 * i, 4); // gaps between the runs: no merging
    EXPECT_EQ(file.sectors.size(), 47u * 4);
    EXPECT_EQ(big(bytes, 20 * 256 + 16 + 5 * 46, 3), 100u + 8 * 46);
    // A run that continues the 47th still merges; any other is refused.
    appendSegment(bytes, file, 100 + 8 * 46 + 4, 4);
    EXPECT_EQ(big(bytes, 20 * 256 + 16 + 5 * 46 + 3, 2), 8u);
    EXPECT_EQ(failureOf([&] { appendSegment(bytes, file, 600, 4); }),
              QStringLiteral("The OS-9 file has no room for another allocation segment."));
}

TEST_F(DirectEdits, SegmentsDoNotCrossAClusterGroup) {
    Os9Builder large(4400, 1); // 4400 clusters: groups 0-2047, 2048-4095, 4096-...
    VolumeBytes bytes = large.bytes();
    Node file;
    file.descriptorSector = 30;
    appendSegment(bytes, file, 2040, 8); // clusters 2040-2047
    appendSegment(bytes, file, 2048, 4); // next group: a new entry
    appendSegment(bytes, file, 2052, 4); // same group as 2048: merged
    EXPECT_EQ(big(bytes, 30 * 256 + 16, 3), 2040u);
    EXPECT_EQ(big(bytes, 30 * 256 + 19, 2), 8u);
    EXPECT_EQ(big(bytes, 30 * 256 + 21, 3), 2048u);
    EXPECT_EQ(big(bytes, 30 * 256 + 24, 2), 8u);
    EXPECT_EQ(file.sectors.size(), 16u);
}

TEST_F(DirectEdits, SmallPiecesAndTheirBounds) {
    VolumeBytes bytes = fresh.bytes();
    EXPECT_EQ(failureOf([&] { putBigEndian(bytes, bytes.size() - 1, 2, 1); }),
              QStringLiteral("The OS-9 directory metadata exceeds its supported bounds."));
    EXPECT_EQ(failureOf([&] { putBigEndian(bytes, 0, 1, 256); }),
              QStringLiteral("The OS-9 directory metadata exceeds its supported bounds."));
    EXPECT_EQ(failureOf([&] { markCluster(bytes, 20 * 8 * 4, true); }), // cluster 160: byte 20 of 20
              QStringLiteral("The OS-9 allocation bit is outside its bitmap."));
    Node directory;
    directory.directory = true;
    directory.sectors = {8};
    EXPECT_EQ(directoryOffset(directory, 224), 8u * 256 + 224);
    EXPECT_EQ(failureOf([&] { directoryOffset(directory, 256); }),
              QStringLiteral("The OS-9 directory entry is outside its allocation."));
    EXPECT_EQ(failureOf([&] { directoryOffset(directory, 40); }),
              QStringLiteral("The OS-9 directory entry is outside its allocation."));

    // Every whole cluster taken: nothing to allocate (the partial last cluster never counts).
    for (uint32_t s = 12; s < 628; s += 4)
        fresh.setInUse(s, true);
    VolumeBytes full = fresh.bytes();
    EXPECT_EQ(failureOf([&] { allocateCluster(full); }),
              QStringLiteral("The OS-9 volume has no free complete allocation cluster."));
    Node root = validOS9(fresh.bytes()).find("");
    EXPECT_EQ(failureOf([&] { growDirectory(full, root); }),
              QStringLiteral("The destination directory needs another sector, but the OS-9 disk is full."));
}

TEST_F(DirectEdits, AFullDirectoryGrowsContiguouslyWhenTheNextClusterIsFree) {
    // The last thing allocated is the destination's records (cluster 6), so cluster 7 is free.
    Os9Builder& b = fresh;
    const uint32_t file = b.addFile(b.root(), "target", pattern(50));
    const uint32_t dest = b.addDirectory(b.root(), "dest");
    for (int i = 0; i < 30; ++i)
        b.addEntry(dest, "link" + std::to_string(i), file);
    const QUrl volume = write("volume.dsk", b.bytes());
    const Image image = inspect(volume);
    Node copy = image.find("dest");
    VolumeBytes bytes = image.bytes;
    growDirectory(bytes, copy);
    EXPECT_EQ(big(bytes, dest * 256 + 16, 3), 24u);
    EXPECT_EQ(big(bytes, dest * 256 + 19, 2), 8u);
    EXPECT_EQ(copy.sectors, std::vector<uint64_t>({24, 25, 26, 27, 28, 29, 30, 31}));
    EXPECT_EQ(bytes[256], 0xFF); // clusters 0 to 7
}

} // namespace

// The write-back compares with the file only the sectors an edit records as written, so every
// sector in which an edit of a mapped volume ends up differing from the file must lie in one of
// them, whatever the edit wrote on the way.
TEST_F(DirectEdits, EveryWriteOfAnEditIsRecorded) {
    Os9Builder withFullFolder(630, 4); // FULL holds 32 records in its one cluster
    const uint32_t target = withFullFolder.addFile(withFullFolder.root(), "target", pattern(50));
    const uint32_t full = withFullFolder.addDirectory(withFullFolder.root(), "FULL");
    for (int i = 0; i < 30; ++i)
        withFullFolder.addEntry(full, "link" + std::to_string(i), target);

    const QVariantList twoFiles{QStringLiteral("notes"), QStringLiteral("CMDS/shell")};
    const struct {
        const char* what;
        Bytes volume;
        std::function<VolumeBytes(Image&)> edit;
    } cases[] = {
        {"a file over several clusters", sampleOs9(4),
         [](Image& image) {
             return createClusterEntry(std::move(image.bytes), image, image.find(""), "big", pattern(5000),
                                       false, false, localNow());
         }},
        {"a file replacing another", sampleOs9(4),
         [](Image& image) {
             return createClusterEntry(std::move(image.bytes), image, image.find(""), "notes", pattern(3000),
                                       false, true, localNow());
         }},
        {"a folder in a full folder", withFullFolder.bytes(),
         [](Image& image) {
             return createClusterEntry(std::move(image.bytes), image, image.find("FULL"), "NEW", {}, true,
                                       false, localNow());
         }},
        {"a deletion", sampleOs9(4),
         [](Image& image) {
             VolumeBytes bytes = std::move(image.bytes);
             deleteClusterEntry(bytes, image, image.find("CMDS/shell"));
             return bytes;
         }},
        {"a move", sampleOs9(4),
         [&](Image& image) {
             const Node& destination = image.find("EMPTY");
             return applyMoves(image, destination, movedOS9Files(image, twoFiles, destination));
         }},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.what);
        const QUrl volume = write("volume.dsk", sample.volume);
        Image image = ValidationCache::editable(volume);
        ASSERT_TRUE(image.bytes.mapped());
        const VolumeBytes edited = sample.edit(image);
        ASSERT_TRUE(edited.written());
        size_t changed = 0;
        for (size_t sector = 0; sector * 256 < sample.volume.size(); ++sector) {
            if (std::equal(edited.begin() + sector * 256, edited.begin() + (sector + 1) * 256,
                           sample.volume.begin() + ptrdiff_t(sector * 256)))
                continue;
            ++changed;
            const bool recorded = std::ranges::any_of(*edited.written(), [&](const SectorRun& run) {
                return run.first <= sector && sector < run.end;
            });
            EXPECT_TRUE(recorded) << "sector " << sector << " changed without being recorded";
        }
        EXPECT_GT(changed, 0u);
    }
}
