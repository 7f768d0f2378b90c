// Listing directories, reading files and identifying OS-9 modules in volume files.
#include "Bridge/YarrowDiskImageEditorBackend.h"
#include "VolumeTestSupport.h"

#include <QDateTime>

using namespace volumes;
using Backend = YarrowDiskImageEditorBackend;

namespace {

// The helpers turn each backend call into a plain value a test can compare: entries, file content
// or the sentence of the error. Volumes are built in memory, written to the private folder and
// then named by URL, so a change to a builder's bytes shows up only after another write.
class Reading : public VolumeFilesTest {
  protected:
    // A refusal records a test failure with its sentence and gives back an empty list. The test
    // goes on after that, so check the size with ASSERT before indexing more than one entry.
    QVariantList list(const QUrl& volume, const QString& path) {
        YarrowDiskImageEditorError error;
        const auto entries = Backend::listDirectory(path, volume, &error);
        EXPECT_TRUE(entries.has_value()) << error.localizedDescription.toStdString();
        return entries.value_or(QVariantList());
    }
    // An unexpected success is recorded as a failure here, and the text of the untouched error is
    // returned, so the caller's own comparison still runs.
    QString listRefusal(const QUrl& volume, const QString& path) {
        YarrowDiskImageEditorError error;
        EXPECT_FALSE(Backend::listDirectory(path, volume, &error).has_value());
        return error.localizedDescription;
    }
    QString readRefusal(const QUrl& volume, const QString& path) {
        YarrowDiskImageEditorError error;
        EXPECT_FALSE(Backend::readFile(path, volume, &error).has_value());
        return error.localizedDescription;
    }
    // Both outcomes come back as text: the report when there is one, otherwise the error's
    // sentence. That lets the report tests and the refusal tests share this helper. The content is
    // the only file, "Module", of a fresh volume on each call.
    QString identify(const Bytes& content) {
        Os9Builder b;
        b.addFile(b.root(), "Module", content);
        YarrowDiskImageEditorError error;
        const auto report = Backend::identifyFile("Module", write("module.dsk", b.bytes()), &error);
        return report.value_or(error.localizedDescription);
    }
};

// The pointer and length constructor copies the bytes, so the result does not depend on the vector
// staying alive, and zero bytes inside the content do not cut it short.
QByteArray asData(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// The files are added out of name order, and the expected lists below run in parallel in sorted
// order. ZED.BAS is added first with type 0 and must come last.
TEST_F(Reading, DiskBasicRootInNameOrder) {
    DecbBuilder d;
    d.addFile("ZED", "BAS", Bytes(10, 'z'), 0);
    d.addFile("DATA", "DAT", Bytes(20, 'd'), 1, 255);
    d.addFile("GAME", "BIN", Bytes(30, 'g'), 2);
    d.addFile("README", "TXT", Bytes(40, 'r'), 3, 255);
    const QVariantList entries = list(write("volume.dsk", d.bytes()), "");
    ASSERT_EQ(entries.size(), 4);
    const QStringList names = {"DATA.DAT", "GAME.BIN", "README.TXT", "ZED.BAS"};
    const QStringList types = {"BASIC data", "Machine language", "Text", "BASIC program"};
    const QList<uint32_t> fileTypes = {1, 2, 3, 0};
    const QList<qlonglong> sizes = {20, 30, 40, 10};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariantMap e = entries[i].toMap();
        // The checks in this loop name exactly 13 keys, so a key added to or dropped from the
        // entries fails here even if the others still match.
        EXPECT_EQ(e.size(), 13);
        EXPECT_EQ(e["name"].toString(), names[i]);
        EXPECT_EQ(e["path"].toString(), names[i]);
        EXPECT_EQ(e["size"].toLongLong(), sizes[i]);
        EXPECT_EQ(e["is_directory"].toBool(), false);
        EXPECT_EQ(e["type"].toString(), types[i]);
        EXPECT_EQ(e["file_type"].toUInt(), fileTypes[i]);
        // Indexes 0 and 2 are DATA.DAT and README.TXT, the two files added with the flag 255.
        const bool ascii = i == 0 || i == 2;
        EXPECT_EQ(e["encoding"].toString(), ascii ? "ASCII" : "Binary");
        EXPECT_EQ(e["ascii"].toBool(), ascii);
        EXPECT_EQ(e["attributes"].toString(), "");
        EXPECT_TRUE(e["permissions"].isNull());
        // toInt() also gives 0 for a null variant, so these two checks do not tell a stored 0 from
        // a missing value, unlike the isNull() checks.
        EXPECT_EQ(e["owner"].toInt(), 0);
        EXPECT_EQ(e["group"].toInt(), 0);
        EXPECT_TRUE(e["modified"].isNull());
    }
}

TEST_F(Reading, Os9AttributesOwnersAndDates) {
    Os9Builder b;
    const uint32_t file = b.addFile(b.root(), "notes", Bytes(5, 'n'), 27);
    const uint32_t folder = b.addDirectory(b.root(), "CMDS");
    // 191 is 128 + 63: the directory bit and all six access bits, with the shareable bit 64 clear.
    // The listing spells out all seven letters, but "permissions" leaves out the directory bit and
    // is 63.
    b.bytes()[b.descriptor(folder)] = 191;
    b.bytes()[b.descriptor(file) + 1] = 3; // group
    b.bytes()[b.descriptor(file) + 2] = 7; // user
    // The year byte counts from 1900, so 124 is 2024.
    b.setDate(file, 124, 5, 17, 13, 45);
    // Month 13 does not exist. The folder must still be listed, with a null date.
    b.setDate(folder, 124, 13, 17, 13, 45);
    const QVariantList entries = list(write("volume.dsk", b.bytes()), "");
    ASSERT_EQ(entries.size(), 2);

    const QVariantMap cmds = entries[0].toMap();
    EXPECT_EQ(cmds.size(), 13);
    EXPECT_EQ(cmds["name"].toString(), "CMDS");
    EXPECT_EQ(cmds["is_directory"].toBool(), true);
    EXPECT_EQ(cmds["type"].toString(), "Folder");
    EXPECT_EQ(cmds["attributes"].toString(), "d r w e pr pw pe");
    EXPECT_EQ(cmds["permissions"].toUInt(), 63u);
    // An empty directory already holds two entries of 32 bytes each.
    EXPECT_EQ(cmds["size"].toLongLong(), 64);
    EXPECT_TRUE(cmds["modified"].isNull());

    const QVariantMap notes = entries[1].toMap();
    EXPECT_EQ(notes["name"].toString(), "notes");
    EXPECT_EQ(notes["path"].toString(), "notes");
    EXPECT_EQ(notes["type"].toString(), "OS-9 file");
    // 27 is 16 + 8 + 2 + 1, which is pw, pr, w and r. The bits for e (4) and pe (32) are clear.
    EXPECT_EQ(notes["attributes"].toString(), "r w pr pw");
    EXPECT_EQ(notes["permissions"].toUInt(), 27u);
    EXPECT_EQ(notes["owner"].toUInt(), 7u);
    EXPECT_EQ(notes["group"].toUInt(), 3u);
    EXPECT_TRUE(notes["file_type"].isNull());
    EXPECT_EQ(notes["encoding"].toString(), "");
    EXPECT_EQ(notes["ascii"].toBool(), false);
    // The stored time is taken as UTC, so the result does not depend on the time zone of the
    // machine running the test.
    EXPECT_EQ(notes["modified"].toDouble(),
              double(QDateTime(QDate(2024, 5, 17), QTime(13, 45), Qt::UTC).toSecsSinceEpoch()));

    // Shareable alone, and no bits at all.
    b.bytes()[b.descriptor(file)] = 64;
    // The changed byte reaches the backend only through this new write. Index 1 is still "notes",
    // because CMDS sorts before it.
    EXPECT_EQ(list(write("volume.dsk", b.bytes()), "")[1].toMap()["attributes"].toString(), "s");
    b.bytes()[b.descriptor(file)] = 0;
    EXPECT_EQ(list(write("volume.dsk", b.bytes()), "")[1].toMap()["attributes"].toString(), "");
}

TEST_F(Reading, SubdirectoriesAndPaths) {
    Os9Builder b;
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    const uint32_t sys = b.addDirectory(cmds, "Sys");
    b.addFile(cmds, "shell", Bytes(3, 's'));
    b.addFile(sys, "inner", Bytes(1, 'i'));
    // This root file's name starts with "CMDS". Matching children by a bare path prefix, without
    // the slash, would wrongly list it inside the directory.
    b.addFile(b.root(), "CMDSX", Bytes(1, 'x'));
    const QUrl volume = write("volume.dsk", b.bytes());

    // Lookup ignores case, while the returned paths keep the case stored in the volume.
    const QVariantList inCmds = list(volume, "cmds");
    ASSERT_EQ(inCmds.size(), 2);
    // "shell" comes before "Sys" because sorting ignores case. Plain byte order would put the
    // capital S first.
    EXPECT_EQ(inCmds[0].toMap()["path"].toString(), "CMDS/shell");
    EXPECT_EQ(inCmds[1].toMap()["path"].toString(), "CMDS/Sys");
    EXPECT_EQ(list(volume, "CMDS/SYS")[0].toMap()["path"].toString(), "CMDS/Sys/inner");
    EXPECT_EQ(list(volume, "").size(), 2);

    EXPECT_EQ(listRefusal(volume, "CMDS/shell"), QStringLiteral("This entry is not a directory."));
    EXPECT_EQ(listRefusal(volume, "Nowhere"), QStringLiteral("The selected image entry no longer exists."));
    EXPECT_EQ(listRefusal(volume, "/CMDS"), QStringLiteral("Use a relative path inside the image."));

    DecbBuilder d;
    d.addFile("HELLO", "BAS", Bytes(3, 'h'));
    // The lower-case name finds HELLO.BAS, so the refusal is about its kind and not about a
    // missing entry.
    EXPECT_EQ(listRefusal(write("disk.dsk", d.bytes()), "hello.bas"),
              QStringLiteral("This entry is not a directory."));
}

TEST_F(Reading, FilesThroughTheLibrary) {
    Os9Builder b;
    const uint32_t cmds = b.addDirectory(b.root(), "CMDS");
    Bytes shell(1000);
    for (size_t i = 0; i < shell.size(); ++i)
        shell[i] = uint8_t(i * 7);
    b.addFile(cmds, "shell", shell);
    b.addFile(b.root(), "empty", Bytes());
    const QUrl volume = write("volume.dsk", b.bytes());
    EXPECT_EQ(Backend::readFile("cmds/SHELL", volume).value_or(QByteArray()), asData(shell));
    // The fallback "x" tells a refusal apart from an empty file, which must give an empty array.
    EXPECT_EQ(Backend::readFile("empty", volume).value_or(QByteArray("x")), QByteArray());
    EXPECT_EQ(readRefusal(volume, "CMDS"), QStringLiteral("Choose a file to export or inspect."));
    // Listing accepts the empty path as the root, but reading refuses it with a sentence different
    // from the one for a directory.
    EXPECT_EQ(readRefusal(volume, ""), QStringLiteral("Select a file or directory within the image."));

    DecbBuilder d(1);
    // 5000 bytes are two full granules of 2304 and 392 bytes in a third, so the read has to follow
    // the chain and stop inside the last granule.
    d.addFile("GAME", "BIN", Bytes(5000, 'g'));
    d.addFile("NOTE", "TXT", Bytes(256, 't'), 3, 255);
    const QUrl disk = write("disk.dsk", d.bytes());
    EXPECT_EQ(Backend::readFile("game.bin", disk).value_or(QByteArray()), QByteArray(5000, 'g'));
    EXPECT_EQ(Backend::readFile("NOTE.TXT", disk).value_or(QByteArray()), QByteArray(256, 't'));
    EXPECT_EQ(readRefusal(disk, "A/B"), QStringLiteral("The image path is too deep for this filesystem."));
}

TEST_F(Reading, MultiSectorClustersAreServedFromValidation) {
    // 1500 bytes need six sectors, which is one full cluster of four and part of a second.
    Os9Builder b(632, 4);
    b.addFile(b.root(), "data", Bytes(1500, 'c'));
    EXPECT_EQ(Backend::readFile("data", write("volume.dsk", b.bytes())).value_or(QByteArray()),
              QByteArray(1500, 'c'));
}

TEST_F(Reading, SixteenMiBIsTheLimit) {
    constexpr uint32_t kLimit = 16777216;
    // The file's data alone takes 65536 sectors. The other 120 hold the rest: the bitmap needs
    // 65656 bits, or 8207 bytes, which is 33 sectors, and the descriptors and the root directory
    // come on top.
    Os9Builder b(65536 + 120);
    Bytes big(kLimit);
    // One byte in every 4096 carries its block number, which wraps after 256 blocks (1 MiB).
    // Blocks exchanged within such a stretch would therefore show up in the comparison.
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = uint8_t(i >> 12);
    const uint32_t fd = b.addFile(b.root(), "big", big);
    const QUrl volume = write("volume.dsk", b.bytes());
    const auto read = Backend::readFile("big", volume);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), qsizetype(kLimit));
    EXPECT_TRUE(*read == asData(big));

    // One byte more, in one more allocated sector.
    b.setSegment(fd, 2, b.allocate(1), 1);
    // The sector added above has to come with the new size. Without it the file would be shorter
    // than its descriptor claims, and validation would refuse the volume with another sentence
    // before the limit counts.
    b.setSize(fd, kLimit + 1);
    EXPECT_EQ(readRefusal(write("volume.dsk", b.bytes()), "big"),
              QStringLiteral("Export or inspect files no larger than 16 MiB."));
}

TEST_F(Reading, ModuleReports) {
    const Bytes one = module6809("Shell", 40);
    const Bytes two = module6809("Grfdrv", 60);
    EXPECT_EQ(identify(concat({one, two})),
              QStringLiteral("OS-9/6809 module: Shell\nOffset: 0 bytes\nSize: 40 bytes\n"
                             "CRC: Valid\n\nOS-9/6809 module: Grfdrv\nOffset: 40 bytes\n"
                             "Size: 60 bytes\nCRC: Valid"));
    Bytes wrongCrc = one;
    // Only the last byte, part of the CRC, changes. The header still parses, so a wrong CRC is a
    // line in the report and not a refusal.
    wrongCrc.back() ^= 1;
    EXPECT_EQ(identify(wrongCrc),
              QStringLiteral("OS-9/6809 module: Shell\nOffset: 0 bytes\nSize: 40 bytes\nCRC: Mismatch"));

    // A 68000 module: sync 4AFC, size at 4-7, name offset at 12-15.
    Bytes m68k(64, 0);
    m68k[0] = 0x4A;
    m68k[1] = 0xFC;
    put32(m68k, 4, 64);
    put32(m68k, 12, 48);
    std::copy_n("Kern", 4, m68k.begin() + 48);
    // The set high bit marks the last character of the name: offset 48 plus three is byte 51, the
    // "n" of Kern. The CRC is never filled in, so the report expects a mismatch.
    m68k[51] |= 0x80;
    EXPECT_EQ(identify(m68k),
              QStringLiteral("OS-9/68K module: Kern\nOffset: 0 bytes\nSize: 64 bytes\nCRC: Mismatch"));
}

// The edited modules keep the CRC they were built with, so the header and name sentences must
// appear regardless of a wrong CRC.
TEST_F(Reading, ModuleRefusals) {
    const QString incomplete =
        QStringLiteral("The selected file does not contain a complete supported OS-9 module.");
    const QString header = QStringLiteral("The OS-9 module has a truncated or invalid header.");
    EXPECT_EQ(identify(Bytes()), QStringLiteral("The selected file is empty."));
    // One stray byte after a complete module refuses the whole file. The module in front of it is
    // not reported on its own.
    EXPECT_EQ(identify(concat({module6809("Shell", 40), Bytes{0}})), incomplete);
    EXPECT_EQ(identify(Bytes(40, 'x')), incomplete);
    EXPECT_EQ(identify(Bytes{0x87, 0xCD, 0, 40, 0, 13, 0, 0}), incomplete); // fewer than 9 bytes

    Bytes tooLong = module6809("Shell", 40);
    // The size field claims one byte more than the file has.
    put16(tooLong, 2, 41);
    EXPECT_EQ(identify(tooLong), header);
    Bytes tooSmall = module6809("Shell", 40);
    put16(tooSmall, 2, 11);
    EXPECT_EQ(identify(tooSmall), header);
    Bytes nameInCrc = module6809("Shell", 40);
    // In a module of 40 bytes the CRC takes bytes 37 to 39, so a name at offset 37 would start
    // inside it.
    put16(nameInCrc, 4, 37);
    EXPECT_EQ(identify(nameInCrc), header);

    Bytes badName = module6809("Shell", 40);
    // The name starts at byte 13, so this puts a control character in its second place.
    badName[14] = 0x07;
    EXPECT_EQ(identify(badName), QStringLiteral("The OS-9 module name is invalid."));
    Bytes unterminated = module6809("Shell", 40);
    // The letters fill bytes 13 to 36, none with the high bit set, and stop just before the CRC.
    std::fill(unterminated.begin() + 13, unterminated.end() - 3, 'a');
    EXPECT_EQ(identify(unterminated), QStringLiteral("The OS-9 module name is not terminated."));
    // 255 characters without an end, in a module with room for more.
    Bytes longName = module6809("x", 300);
    std::fill(longName.begin() + 13, longName.begin() + 13 + 280, 'a');
    EXPECT_EQ(identify(longName), QStringLiteral("The OS-9 module name is not terminated."));
}

} // namespace
