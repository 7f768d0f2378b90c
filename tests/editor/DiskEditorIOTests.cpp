// The guarded write: size limit, protected files and folders, replacement only of unchanged
// bytes, new files only.
#include "EditorTestSupport.h"

#include "editor/DiskEditorIO.h"

#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace editortest;

namespace {

// The expected messages are compared word for word, so a change of wording in the editor has to be
// made here as well. This one covers both an empty and an oversized payload.
const QString kLimit = QStringLiteral("Choose a regular file within the 16 MiB export limit.");
const QString kProtected = QStringLiteral(
    "Choose a separate file outside your assigned media and source document. To replace a mounted disk or "
    "cassette, eject it first using its normal media controls.");
// Expected both when the bytes differ and when the file is gone.
const QString kChanged =
    QStringLiteral("This source file changed on disk. Reload it or save a separate copy.");

// Turns the outcome into a string that a table can hold: empty means the write went through.
// Exceptions other than DiskEditorError are not caught and fail the test.
QString failureOf(const DiskEditorIO::Write& request) {
    try {
        DiskEditorIO::write(request);
    } catch (const DiskEditorError& error) {
        return error.message();
    }
    return QString();
}

TEST(DiskEditorIO, GuardedWrites) {
    TemporaryFolder folder;
    const std::string base = folder.path().string();
    QDir().mkpath(QString::fromStdString(base + "/Disks"));
    // Shares its first characters with the protected folder, so protection by a plain prefix
    // comparison would wrongly cover it.
    QDir().mkpath(QString::fromStdString(base + "/Disks2"));
    QDir().mkpath(QString::fromStdString(base + "/Out"));
    const std::string source = folder.write("Disks/Source.dsk", std::string("source image"));
    const std::string existing = folder.write("Out/existing.bin", std::string("old bytes"));
    // The same file under a path outside the protected folder: comparing paths alone would not
    // recognise it.
    ASSERT_EQ(::link(source.c_str(), (base + "/Out/alias.dsk").c_str()), 0);
    // The link leads to an ordinary, unprotected file, so the refusal must come from the link
    // itself.
    ASSERT_EQ(::symlink(existing.c_str(), (base + "/Out/link.bin").c_str()), 0);

    const QList<QUrl> protecting{fileURL(source), fileURL(base + "/Disks")};
    const auto request = [&](const std::string& target, QByteArray data = "new bytes") {
        DiskEditorIO::Write write;
        write.data = std::move(data);
        write.target = fileURL(target);
        write.protecting = protecting;
        write.coordinated = true;
        return write;
    };
    // One write and its expected outcome. An empty failure means success; writes stays empty where
    // the payload is not "new bytes".
    struct Case {
        const char* name;
        DiskEditorIO::Write write;
        QString failure;
        std::string writes; // the file that must then hold "new bytes", if any
    };
    DiskEditorIO::Write empty = request(base + "/Out/empty.bin", QByteArray());
    DiskEditorIO::Write emptyAllowed = empty;
    emptyAllowed.allowEmpty = true;
    // 16 MiB is 16 * 1024 * 1024 = 16777216 bytes, so this is one byte too many and the next
    // request just fits.
    DiskEditorIO::Write tooLarge = request(base + "/Out/large.bin", QByteArray(16777217, 'l'));
    DiskEditorIO::Write exact = request(base + "/Out/exact.bin", QByteArray(16777216, 'e'));
    DiskEditorIO::Write changed = request(existing);
    // Same length as the real content with a different last byte, so comparing sizes would not
    // notice the change.
    changed.replacing = QByteArray("old bytez");
    DiskEditorIO::Write unchanged = request(existing);
    unchanged.replacing = QByteArray("old bytes");
    // The file never existed. A request that names the bytes it replaces must not create its
    // target.
    DiskEditorIO::Write vanished = request(base + "/Out/gone.bin");
    vanished.replacing = QByteArray("old bytes");
    DiskEditorIO::Write fresh = request(base + "/Out/fresh.bin");
    fresh.requireNew = true;
    // Same target as the request above, so it has to run after that one has created the file; it
    // is therefore kept out of the table.
    DiskEditorIO::Write notFresh = request(base + "/Out/fresh.bin");
    notFresh.requireNew = true;

    // The order matters, because the cases share one folder: the refused replacement must leave
    // "old bytes" in place for the accepted one further down.
    const std::vector<Case> cases = {
        {"empty payload", empty, kLimit, ""},
        {"empty payload where allowed", emptyAllowed, "", ""},
        {"one byte over the limit", tooLarge, kLimit, ""},
        {"exactly the limit", exact, "", ""},
        {"a folder as target", request(base + "/Out"), "Choose a regular disk image or disk ROM file.", ""},
        {"a symbolic link as target", request(base + "/Out/link.bin"),
         "Choose a regular disk image or disk ROM file.", ""},
        {"the protected file", request(source), kProtected, ""},
        {"a hard link of the protected file", request(base + "/Out/alias.dsk"), kProtected, ""},
        {"inside the protected folder", request(base + "/Disks/new.dsk"), kProtected, ""},
        {"beside the protected folder, similar name", request(base + "/Disks2/new.dsk"), "",
         base + "/Disks2/new.dsk"},
        {"replaced source changed by one byte", changed, kChanged, ""},
        {"replaced source gone", vanished, kChanged, ""},
        {"replaced source unchanged", unchanged, "", existing},
        {"a new file", fresh, "", base + "/Out/fresh.bin"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(failureOf(test.write), test.failure) << test.name;
        if (!test.writes.empty()) {
            EXPECT_EQ(fileBytes(QString::fromStdString(test.writes)), "new bytes") << test.name;
        }
    }
    EXPECT_FALSE(failureOf(notFresh).isEmpty()) << "new files only: the file now exists";
    // This also covers the attempt through the hard link, which shares its content with the
    // source.
    EXPECT_EQ(fileBytes(QString::fromStdString(source)), "source image");
    EXPECT_EQ(fileBytes(QString::fromStdString(existing)), "new bytes");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(base + "/Out/gone.bin")));
}

TEST(DiskEditorIO, AFileThatMayNotBeWrittenIsRefused) {
    TemporaryFolder folder;
    const std::string target = folder.write("locked.dsk", std::string("old"));
    // Replacing the check makes the target unwritable whatever account runs the tests; file
    // permissions would not stop a privileged user.
    DiskEditorIO::setWritableCheck([](const QByteArray&) { return false; });
    DiskEditorIO::Write write;
    write.data = "new";
    write.target = fileURL(target);
    EXPECT_EQ(failureOf(write),
              "The disk file is no longer writable. Restore write access and retry, or use Save As.");
    // The check is static and outlives this test, so it must be put back for later ones. The
    // expectation above does not abort the test, so this line is still reached.
    DiskEditorIO::setWritableCheck(nullptr);
    EXPECT_EQ(fileBytes(QString::fromStdString(target)), "old");
}

} // namespace
