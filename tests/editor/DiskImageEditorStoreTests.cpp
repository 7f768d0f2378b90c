// The working-copy store: its private folder, listings, edits that roll back whole, volume
// switches and host-file reads.
#include "EditorTestSupport.h"

#include "editor/DiskImageEditorStore.h"
#include "platform/OffThread.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace editortest;
namespace Change = DiskImageEditorStoreChange;

namespace {

// Points TMPDIR at a folder of its own for each test, so any working folder found there was made
// by that test's stores and leftovers can be checked by listing it.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(temporary.path().string()));
    }
    // The order matters: pool work may still be using or removing working folders, so it has to
    // end before TMPDIR is put back and the temporary folders are destroyed.
    void TearDown() override {
        platform::WorkPool::editor().threads().waitForDone();
        qputenv("TMPDIR", previous_);
    }

    QStringList workingFolders() const {
        return QDir(QString::fromStdString(temporary.path().string()))
            .entryList({QStringLiteral("YarrowDiskEditor-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // A failure is recorded without stopping the test, and the result is then null. Callers
    // therefore assert the pointer before using it.
    std::shared_ptr<DiskImageEditorStore> open(const volumes::Bytes& image,
                                               std::optional<QString> volume = std::nullopt) {
        auto store = await(DiskImageEditorStore::open(asData(image), volume));
        EXPECT_EQ(store.failure, QString());
        return store.value.value_or(nullptr);
    }

    TemporaryFolder temporary; // the user's temporary folder for these tests
    TemporaryFolder files;     // host files to import
    QByteArray previous_;
};

TEST_F(StoreTest, RefusesImagesOutsideTheSizeLimitBeforeMakingAnything) {
    // The two sizes lie just outside the accepted range: empty, and 512 × 1024 × 1024 + 1. The
    // bytes are left uninitialized because the size alone must decide, before any content is read.
    for (const qsizetype size : {qsizetype(0), qsizetype(536870913)}) {
        const auto store =
            await(DiskImageEditorStore::open(QByteArray(size, Qt::Uninitialized), std::nullopt));
        EXPECT_EQ(store.failure, "Choose a disk image within the 512 MiB limit.") << size;
    }
    EXPECT_TRUE(workingFolders().isEmpty());
    // The limit is inclusive: exactly 536,870,912 bytes pass and one more does not.
    EXPECT_TRUE(DiskImageEditorStore::acceptsImageSize(536870912));
    EXPECT_FALSE(DiskImageEditorStore::acceptsImageSize(536870913));
}

TEST_F(StoreTest, WorksInAPrivateFolderThatGoesWithTheStore) {
    auto store = open(smallOs9());
    ASSERT_TRUE(store);
    const QStringList folders = workingFolders();
    ASSERT_EQ(folders.size(), 1);
    // The pattern is anchored at both ends, so the folder name must be the prefix and one
    // upper-case UUID with nothing after it.
    static const QRegularExpression name(
        QStringLiteral("^YarrowDiskEditor-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(name.match(folders.first()).hasMatch()) << folders.first().toStdString();
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(store->directory().toLocalFile()).constData(), &status), 0);
    // The mask drops the file type but keeps the special bits along with the permissions, so the
    // folder must be open to its owner alone and have no set-ID or sticky bit.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(fileBytes(store->image().toLocalFile()), asData(smallOs9()));
    // A volume ID joins the format, the byte offset and the byte length. This one is an OS-9
    // volume that starts at 0 and is 161,280 bytes long.
    EXPECT_EQ(store->volumeID(), "os9:0:161280");

    // The folder goes only when the last owner does. A reference still held by the finished open
    // would make the reset below release nothing.
    EXPECT_EQ(store.use_count(), 1);
    store.reset();
    // Removal may run on the pool, so the folder is looked for only after the pool is idle.
    platform::WorkPool::editor().threads().waitForDone();
    EXPECT_TRUE(workingFolders().isEmpty()) << workingFolders().join(' ').toStdString();
}

TEST_F(StoreTest, AnUnknownVolumeLeavesNoFolder) {
    // The offset and length fit the image, but the format does not, so an ID must match in all
    // three parts.
    const auto store = await(DiskImageEditorStore::open(asData(smallOs9()), QStringLiteral("decb:0:161280")));
    EXPECT_EQ(store.failure, "The selected volume is unavailable in this image.");
    platform::WorkPool::editor().threads().waitForDone();
    EXPECT_TRUE(workingFolders().isEmpty());
}

TEST_F(StoreTest, ListsADiskBasicSliceWithTheBytesAroundIt) {
    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(500, 'h'), 0, 255);
    volumes::Bytes image = smallOs9();
    image.insert(image.end(), decb.bytes().begin(), decb.bytes().end());
    image.insert(image.end(), decb.bytes().begin(), decb.bytes().end());
    // The image is one OS-9 volume followed by two identical Disk BASIC ones, 161,280 bytes each.
    // The offset is 161,280 + 161,280 = 322,560, which picks the second copy, so only the offset
    // tells the two apart.
    const QString slice = QStringLiteral("decb:%1:161280").arg(smallOs9().size() + 161280);
    auto store = open(image, slice);
    ASSERT_TRUE(store);
    const auto contents = await(store->contents(QString()));
    ASSERT_EQ(contents.failure, QString());
    EXPECT_EQ(contents.value->format, "decb");
    EXPECT_EQ(contents.value->volumeID, slice);
    // Everything outside the chosen slice counts as preserved: 483,840 − 161,280 = 322,560 bytes.
    EXPECT_EQ(contents.value->preservedBytes, qint64(image.size()) - 161280);
    EXPECT_EQ(contents.value->volumes.size(), 3);
    ASSERT_EQ(contents.value->entries.size(), 1);
    EXPECT_EQ(contents.value->entries.first().name, "HELLO.BAS");
    // The contents carry the whole image and not just the slice, so undo and saving keep the
    // neighbouring volumes too.
    EXPECT_EQ(contents.value->bytes, asData(image));
}

TEST_F(StoreTest, AFailedEditLeavesTheWholeImageAsItWas) {
    auto store = open(smallOs9());
    ASSERT_TRUE(store);
    const QUrl first = fileURL(files.write("one.bin", volumes::Bytes(100, '1')));
    const QUrl folder = fileURL(files.path().string() + "/folder");
    QDir().mkpath(folder.toLocalFile());
    const QUrl last = fileURL(files.write("three.bin", volumes::Bytes(100, '3')));
    const QByteArray before = hashOf(store->image().toLocalFile());

    struct Case {
        const char* name;
        DiskImageEditorChange change;
        QString failure;
    };
    // The delete case needs real entries, and the same listing serves as the reference at the end.
    const auto listed = await(store->contents(QString()));
    ASSERT_TRUE(listed.value);
    DiskEditorEntry readme, cmds;
    for (const DiskEditorEntry& entry : listed.value->entries) {
        if (entry.name == "readme")
            readme = entry;
        if (entry.name == "CMDS")
            cmds = entry;
    }
    // In the first two cases an item that could succeed comes before the one that fails, so an
    // edit written item by item would leave a trace. The third is refused on its only item.
    const std::vector<Case> cases = {
        {"a folder among the imports", Change::ImportFiles{{first, folder, last}, 2, false, false},
         "Import regular files, not folders."},
        {"a non-empty folder after a file", Change::Delete{{readme, cmds}},
         "Delete the folder's contents before deleting the folder."},
        {"a name the file system refuses", Change::Folder{QStringLiteral("a/b")},
         "The image name contains an unsupported character."},
    };
    // The cases share one store, so each also starts from the image that the previous failure left
    // behind.
    for (const Case& test : cases) {
        const auto changed = await(store->change(test.change, QString()));
        EXPECT_EQ(changed.failure, test.failure) << test.name;
        EXPECT_EQ(hashOf(store->image().toLocalFile()), before) << test.name;
    }
    const auto after = await(store->contents(QString()));
    ASSERT_TRUE(after.value);
    EXPECT_EQ(after.value->entries, listed.value->entries);
}

TEST_F(StoreTest, EditsRestoresAndVolumeSwitches) {
    volumes::DecbBuilder decb;
    decb.addFile("HELLO", "BAS", volumes::Bytes(500, 'h'), 0, 255);
    volumes::Bytes image = smallOs9();
    image.insert(image.end(), decb.bytes().begin(), decb.bytes().end());
    auto store = open(image);
    ASSERT_TRUE(store);
    const QByteArray original = asData(image);

    const auto made = await(store->change(Change::Folder{QStringLiteral("GAMES")}, QString()));
    ASSERT_EQ(made.failure, QString());
    EXPECT_NE(made.value->bytes, original);
    const auto inside = await(store->contents(QStringLiteral("GAMES")));
    EXPECT_EQ(inside.failure, QString());

    // A snapshot without the folder: listing it fails and the image stays as it was.
    const auto missing = await(store->restore(original, QStringLiteral("GAMES")));
    EXPECT_EQ(missing.failure, "The selected image entry no longer exists.");
    EXPECT_EQ(fileBytes(store->image().toLocalFile()), made.value->bytes);
    // The same snapshot is accepted once a folder that exists in it is asked for, so the earlier
    // refusal came from the missing folder and not from the bytes.
    const auto restored = await(store->restore(original, QString()));
    ASSERT_EQ(restored.failure, QString());
    EXPECT_EQ(restored.value->bytes, original);

    const auto unknown = await(store->selectVolume(QStringLiteral("decb:1:161280")));
    EXPECT_FALSE(unknown.failure.isEmpty());
    // A failed switch must keep the earlier volume selected, or later edits would go to the wrong
    // place.
    EXPECT_EQ(store->volumeID(), "os9:0:161280");
    const auto slice = await(store->selectVolume(QStringLiteral("decb:161280:161280")));
    ASSERT_EQ(slice.failure, QString());
    EXPECT_EQ(slice.value->format, "decb");
    EXPECT_EQ(store->volumeID(), "decb:161280:161280");
    // Reads follow the selected volume: HELLO.BAS exists only in the Disk BASIC slice, so finding
    // it confirms the switch.
    const auto read = await(store->read(QStringLiteral("HELLO.BAS")));
    EXPECT_EQ(read.value, QByteArray(500, 'h'));
}

TEST_F(StoreTest, HostFilesAreReadWithinTheirLimit) {
    // 16 × 1024 × 1024 = 16,777,216 bytes is still accepted; the next file is one byte longer and
    // is refused.
    const std::string exact = files.write("exact.bin", std::vector<char>(16777216, 'x'));
    EXPECT_EQ(DiskImageEditorStore::hostBytes(fileURL(exact), 16777216).size(), 16777216);
    const std::string over = files.write("over.bin", std::vector<char>(16777217, 'x'));
    const std::string fifo = files.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = files.path().string();
    const struct {
        std::string path;
        QString failure;
    } refused[] = {
        {over, "This file exceeds the 16 MiB limit."},
        {fifo, "Import regular files, not folders."}, // refused without opening, so nothing blocks
        {folder, "Import regular files, not folders."},
    };
    // hostBytes reports failure by throwing, unlike the store's awaited calls. If nothing is
    // thrown, the message stays empty and the comparison fails, so a file accepted by mistake is
    // caught.
    for (const auto& test : refused) {
        QString failure;
        try {
            DiskImageEditorStore::hostBytes(fileURL(test.path), 16777216);
        } catch (const DiskEditorError& error) {
            failure = error.message();
        }
        EXPECT_EQ(failure, test.failure) << test.path;
    }
}

} // namespace
