// The six edits of a volume file through the backend: imports, folders, renames, deletions,
// moves and OS-9 metadata, on built Disk BASIC and OS-9 volumes; refused edits leave the
// volume file exactly as it was.
#include "Bridge/BackendFailure.h"
#include "Bridge/ValidationCache.h"
#include "Bridge/VolumeEdit.h"
#include "Bridge/VolumeInspection.h"
#include "EditTestSupport.h"

#include <QCryptographicHash>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>

using namespace volumes;

namespace {

class Edits : public EditTest {};

// Sample OS-9 volume with one-sector clusters (library route): sector of each descriptor.
constexpr uint32_t kRoot = 2, kCmds = 7, kShell = 12, kEmpty = 23, kReadme = 28, kNotes = 31;

TEST_F(Edits, DiskBasicImportStoresTheNameUpperCase) {
    const QUrl volume = write("volume.dsk", sampleDecb());
    const Bytes text = pattern(2500, 21);
    succeed([&](auto* e) {
        // The three arguments after the volume are the file type, the ASCII flag and the
        // permission to replace; 3 and true come back below as Text and ASCII.
        return Backend::importData(asData(text), "notes.txt", "", volume, 3, true, false, e);
    });

    const QVariantMap entry = entryNamed(volume, "", "NOTES.TXT");
    EXPECT_EQ(entry["type"].toString(), "Text");
    EXPECT_EQ(entry["encoding"].toString(), "ASCII");
    EXPECT_EQ(entry["size"].toLongLong(), 2500);
    // Paths are matched without regard to case: the entry is stored as NOTES.TXT and found as
    // notes.txt.
    EXPECT_EQ(Backend::readFile("notes.txt", volume).value_or(QByteArray()), asData(text));
    const Bytes after = read("volume.dsk");
    // Directory entries take 32 bytes and the sample disk has two files, so the new one lands in
    // the third slot, at offset 64.
    const size_t third = DecbBuilder::kDirectory + 2 * 32;
    // Eight characters of name padded with blanks and three of extension, with no dot stored. Type
    // and encoding follow in bytes 11 and 12.
    EXPECT_EQ(std::string(after.begin() + third, after.begin() + third + 11), "NOTES   TXT");
    EXPECT_EQ(after[third + 11], 3);
    EXPECT_EQ(after[third + 12], 255);

    // Again without replacing: refused, nothing changes.
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(refusal([&](auto* e) {
                  return Backend::importData(asData(pattern(10)), "Notes.Txt", "", volume, 0, false, false,
                                             e);
              }),
              "A file already has that name. Confirm replacement or use a different name.");
    EXPECT_EQ(hash("volume.dsk"), before);

    // With replace: one entry, the new content.
    succeed([&](auto* e) {
        return Backend::importData(asData(pattern(10)), "NOTES.TXT", "", volume, 2, false, true, e);
    });
    // Still three entries: replacing does not leave the old file beside the new one. The type
    // given now, 2, supersedes the earlier 3.
    EXPECT_EQ(names(volume, ""), QStringList({"HELLO.BAS", "NOTES.TXT", "README.TXT"}));
    EXPECT_EQ(entryNamed(volume, "", "NOTES.TXT")["type"].toString(), "Machine language");
    EXPECT_EQ(Backend::readFile("NOTES.TXT", volume).value_or(QByteArray()), asData(pattern(10)));
}

TEST_F(Edits, DiskBasicRenameAndDelete) {
    const QUrl volume = write("volume.dsk", sampleDecb(2)); // with two supplementary tracks
    const Bytes original = read("volume.dsk");
    // Everything past the 161280 bytes of the 35 tracks lies outside the Disk BASIC filesystem,
    // and edits must hand it back unchanged.
    const Bytes suffix(original.begin() + 161280, original.end());
    succeed([&](auto* e) { return Backend::renameEntry("hello.bas", "start.bas", volume, e); });
    EXPECT_EQ(names(volume, ""), QStringList({"README.TXT", "START.BAS"}));
    EXPECT_EQ(Backend::readFile("START.BAS", volume).value_or(QByteArray()), asData(pattern(500, 11)));
    succeed([&](auto* e) { return Backend::deleteEntry("README.TXT", false, volume, e); });
    EXPECT_EQ(names(volume, ""), QStringList({"START.BAS"}));
    const Bytes after = read("volume.dsk");
    EXPECT_EQ(Bytes(after.begin() + 161280, after.end()), suffix);
    // START.BAS with its 500 bytes keeps one of the 68 granules, so 67 free ones show that the
    // deletion released those of README.TXT.
    EXPECT_EQ(Backend::inspectImageAtURL(volume).value_or(QVariantMap())["free_bytes"].toLongLong(),
              67 * 2304);
}

TEST_F(Edits, Os9ImportOfANameTheFileSystemRefuses) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    const Bytes before = read("volume.dsk");
    // Printable and accepted as an entry name, but not an OS-9 file name.
    EXPECT_EQ(refusal([&](auto* e) {
                  // The sentence names the library's step and its error number, so this refusal
                  // comes from inside the edit rather than from the name and destination checks
                  // before it.
                  return Backend::importData(asData(pattern(100)), "a+b", "CMDS", volume, 0, false, false, e);
              }),
              "Create image file failed (disk library error 215).");
    EXPECT_EQ(read("volume.dsk"), before);
}

TEST_F(Edits, Os9ImportThroughTheLibrary) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    const Bytes tool = pattern(5000, 17);
    succeed([&](auto* e) {
        return Backend::importData(asData(tool), "tool", "cmds", volume, 2, false, false, e);
    });
    EXPECT_EQ(Backend::readFile("CMDS/tool", volume).value_or(QByteArray()), asData(tool));
    const QVariantMap entry = entryNamed(volume, "CMDS", "tool");
    EXPECT_EQ(entry["attributes"].toString(), "r w pr");
    EXPECT_EQ(entry["path"].toString(), "CMDS/tool");

    // Replacing an existing file; an empty file.
    succeed([&](auto* e) {
        // README matches the existing readme. Its 300 bytes give way to 70, so reading it back
        // must not return a tail of the old content.
        return Backend::importData(asData(pattern(70)), "README", "", volume, 0, false, true, e);
    });
    EXPECT_EQ(Backend::readFile("readme", volume).value_or(QByteArray()), asData(pattern(70)));
    succeed([&](auto* e) {
        return Backend::importData(QByteArray(), "empty.txt", "SYS", volume, 0, false, false, e);
    });
    EXPECT_EQ(entryNamed(volume, "SYS", "empty.txt")["size"].toLongLong(), 0);
}

TEST_F(Edits, Os9MakeDirectoryThroughTheLibrary) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    succeed([&](auto* e) { return Backend::makeDirectory("Games", "CMDS", volume, e); });
    // Reads the volume through inspect rather than a listing, because a listing leaves out the two
    // dot records examined below.
    const yarrow::Image image = yarrow::inspect(volume);
    const yarrow::Node& games = image.find("cmds/games");
    EXPECT_TRUE(games.directory);
    // 0xBF is the directory bit 0x80 plus 0x3F, the six bits for read, write and execute of owner
    // and public.
    EXPECT_EQ(games.attributes, 0xBFu);
    EXPECT_EQ(games.size, 64u);
    EXPECT_EQ(games.parentPath, "CMDS");
    // ".." names CMDS, "." the new directory itself.
    EXPECT_EQ(games.bytes[0], '.');
    // Bit 7 marks the last character of a name, so the parent's record starts with a plain dot and
    // a marked one, while the directory's own has a single marked dot.
    EXPECT_EQ(games.bytes[1], '.' | 0x80);
    // The last three bytes of a record, 29 to 31 here and 61 to 63 in the next one, give the
    // sector of the descriptor it names.
    EXPECT_EQ(big(games.bytes, 29, 3), kCmds);
    EXPECT_EQ(games.bytes[32], '.' | 0x80);
    EXPECT_EQ(big(games.bytes, 61, 3), games.descriptorSector);
    EXPECT_TRUE(names(volume, "CMDS/Games").isEmpty());

    const QUrl disk = write("disk.dsk", sampleDecb());
    EXPECT_EQ(refusal([&](auto* e) { return Backend::makeDirectory("GAMES", "", disk, e); }),
              "Disk BASIC images do not support folders.");
}

TEST_F(Edits, Os9RenameAndDeleteThroughTheLibrary) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    // The first argument is a whole path, the second only the new last component, so the entry
    // stays in CMDS and keeps its content.
    succeed([&](auto* e) { return Backend::renameEntry("CMDS/shell", "Shell2", volume, e); });
    EXPECT_EQ(names(volume, "CMDS"), QStringList({"Shell2"}));
    EXPECT_EQ(Backend::readFile("cmds/shell2", volume).value_or(QByteArray()), asData(pattern(600, 3)));
    // Taken after the rename, so that the difference measured below comes from the two deletions
    // alone.
    const qlonglong freeBefore =
        Backend::inspectImageAtURL(volume).value_or(QVariantMap())["free_bytes"].toLongLong();
    // The flag states the kind the caller believes the entry has: true for a folder, false for a
    // file. A mismatch is refused, as the table further down shows.
    succeed([&](auto* e) { return Backend::deleteEntry("EMPTY", true, volume, e); });
    succeed([&](auto* e) { return Backend::deleteEntry("CMDS/Shell2", false, volume, e); });
    EXPECT_EQ(names(volume, "CMDS"), QStringList());
    EXPECT_FALSE(names(volume, "").contains("EMPTY"));
    // EMPTY held a descriptor and 4 sectors, the shell a descriptor and 3.
    EXPECT_EQ(Backend::inspectImageAtURL(volume).value_or(QVariantMap())["free_bytes"].toLongLong(),
              freeBefore + 9 * 256);
}

TEST_F(Edits, MoveFilesIntoAnotherFolder) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    const Bytes before = read("volume.dsk");
    // A move changes directories only: each file's record goes to EMPTY and its slot in the root
    // becomes free, while descriptor and data stay in their sectors.
    succeed([&](auto* e) { return Backend::moveFiles({"readme", "NOTES"}, "EMPTY", volume, e); });
    EXPECT_EQ(names(volume, ""), QStringList({"CMDS", "EMPTY", "SYS"}));
    EXPECT_EQ(names(volume, "EMPTY"), QStringList({"notes", "readme"}));
    EXPECT_EQ(Backend::readFile("EMPTY/readme", volume).value_or(QByteArray()), asData(pattern(300, 7)));
    EXPECT_EQ(Backend::readFile("EMPTY/notes", volume).value_or(QByteArray()), asData(pattern(100, 9)));

    const Bytes after = read("volume.dsk");
    // The destination grew by two records; the root kept its size with two free slots.
    EXPECT_EQ(big(after, kEmpty * 256 + 9, 4), 128u);
    EXPECT_EQ(big(after, kRoot * 256 + 9, 4), big(before, kRoot * 256 + 9, 4));
    // Descriptors and data untouched.
    for (uint32_t sector : {kReadme, kReadme + 1, kReadme + 2, kNotes, kNotes + 1})
        EXPECT_TRUE(std::equal(before.begin() + sector * 256, before.begin() + sector * 256 + 256,
                               after.begin() + sector * 256))
            << sector;

    // Moving one back fills the free slot the move left in the root.
    succeed([&](auto* e) { return Backend::moveFiles({"EMPTY/readme"}, "", volume, e); });
    EXPECT_EQ(names(volume, ""), QStringList({"CMDS", "EMPTY", "readme", "SYS"}));
    // Had the record been appended instead of put into a free slot, the root's size would have
    // risen by 32 bytes.
    EXPECT_EQ(big(read("volume.dsk"), kRoot * 256 + 9, 4), big(before, kRoot * 256 + 9, 4));
}

TEST_F(Edits, MoveIntoAFullDirectoryAddsAClusterAndRecords) {
    Os9Builder b;
    const uint32_t a = b.addFile(b.root(), "a", pattern(10));
    b.addFile(b.root(), "b", pattern(20));
    const uint32_t small = b.addDirectory(b.root(), "small", 1); // room for 8 records
    // Together with the parent's record and its own, the six links fill all eight records of the
    // sector, so one more record needs new space.
    for (int i = 0; i < 6; ++i)
        b.addEntry(small, "link" + std::to_string(i), a);
    // Noted before the move so that the start of the segment can be checked: growing in place
    // keeps it, relocating the directory would not.
    const uint32_t data = b.segmentStart(small, 0);
    const QUrl volume = write("volume.dsk", b.bytes());
    succeed([&](auto* e) { return Backend::moveFiles({"a", "b"}, "small", volume, e); });
    const Bytes after = read("volume.dsk");
    // Ten records of 32 bytes: the two dot records, six links and the two moved files. The size at
    // byte 9 counts the bytes in use, so it is 320 although two sectors hold 512.
    EXPECT_EQ(big(after, small * 256 + 9, 4), 320u);
    // The next sector was free: the segment grows in place.
    EXPECT_EQ(big(after, small * 256 + 16, 3), data);
    EXPECT_EQ(big(after, small * 256 + 19, 2), 2u);
    EXPECT_EQ(names(volume, "small").size(), 8);
    EXPECT_EQ(Backend::readFile("small/b", volume).value_or(QByteArray()), asData(pattern(20)));
}

TEST_F(Edits, MoveIntoTheSameFolderIsRefused) {
    const QUrl volume = write("volume.dsk", sampleOs9(4));
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(refusal([&](auto* e) { return Backend::moveFiles({"SYS/readme"}, "sys", volume, e); }),
              "The selected file is already in that folder. Choose a different destination.");
    EXPECT_EQ(hash("volume.dsk"), before);
    // On four-sector clusters the move works the same way.
    succeed([&](auto* e) { return Backend::moveFiles({"SYS/readme"}, "EMPTY", volume, e); });
    EXPECT_EQ(names(volume, "EMPTY"), QStringList({"readme"}));
    EXPECT_TRUE(names(volume, "SYS").isEmpty());
    EXPECT_EQ(Backend::readFile("EMPTY/readme", volume).value_or(QByteArray()), asData(pattern(40, 5)));
}

TEST_F(Edits, Os9MetadataInRange) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    Bytes expected = read("volume.dsk");
    // The numbers are user 12, group 34 and permissions 127. The directory bit cannot be passed
    // in; it is kept from the descriptor, which gives 0x80 + 127 = 255.
    succeed([&](auto* e) { return Backend::setOS9MetadataForPath("CMDS", volume, 12, 34, 127, e); });
    expected[kCmds * 256] = 255; // the directory bit stays
    // The group lies before the user in the descriptor, at bytes 1 and 2, the reverse of the
    // argument order.
    expected[kCmds * 256 + 1] = 34;
    expected[kCmds * 256 + 2] = 12;
    // Comparing the whole volume shows that these three bytes are all that changed.
    EXPECT_EQ(read("volume.dsk"), expected);
    const QVariantMap entry = entryNamed(volume, "", "CMDS");
    EXPECT_EQ(entry["owner"].toLongLong(), 12);
    EXPECT_EQ(entry["group"].toLongLong(), 34);
    // Reported without the directory bit, so the value can be handed back to the setter, whose
    // limit is 127.
    EXPECT_EQ(entry["permissions"].toLongLong(), 127);

    // A file to no permissions at all; the root's own descriptor.
    succeed([&](auto* e) { return Backend::setOS9MetadataForPath("cmds/SHELL", volume, 0, 0, 0, e); });
    // User and group are already 0 in the sample, so the attributes are the one byte expected to
    // differ.
    expected[kShell * 256] = 0;
    succeed([&](auto* e) { return Backend::setOS9MetadataForPath("", volume, 255, 255, 63, e); });
    expected[kRoot * 256] = 0x80 | 63;
    expected[kRoot * 256 + 1] = 255;
    expected[kRoot * 256 + 2] = 255;
    EXPECT_EQ(read("volume.dsk"), expected);
}

TEST_F(Edits, ImportOfSixteenMebibytesExactly) {
    // 70000 sectors of 4-sector clusters: room for a 16 MiB file.
    Os9Builder b(70000, 4);
    const QUrl volume = write("volume.dsk", b.bytes());
    // 16777216 bytes are 65536 sectors, one more than the two-byte sector count of a segment can
    // express, so the file needs at least two segments. It is also the largest size accepted; the
    // table below tries one byte more.
    const Bytes data = pattern(16777216, 5);
    succeed(
        [&](auto* e) { return Backend::importData(asData(data), "large", "", volume, 0, false, false, e); });
    EXPECT_EQ(Backend::readFile("large", volume).value_or(QByteArray()), asData(data));
}

// One refused edit: what to call, on which volume, and the sentence expected.
struct Refused {
    const char* what;
    std::function<Bytes()> volume;
    std::function<bool(const QUrl&, YarrowDiskImageEditorError*)> edit;
    QString sentence;
};

TEST_F(Edits, RefusedEditsLeaveTheVolumeFileUnchanged) {
    // Samples with one-sector clusters go through the library, those with four-sector clusters are
    // edited in memory. The cases are spread over both, so that refusals are seen on either route.
    const auto os9 = [] { return sampleOs9(); };
    const auto os9c4 = [] { return sampleOs9(4); };
    const auto decb = [] { return sampleDecb(); };
    // Clusters start at multiples of four, and those from sector 12 on are marked as used. The
    // loop stops at 628 because the last two sectors, 628 and 629, make no complete cluster and
    // could not be allocated anyway.
    const auto full = [] {
        Os9Builder b(630, 4);
        for (uint32_t s = 12; s < 628; s += 4)
            b.setInUse(s, true);
        return b.bytes();
    };
    const auto damaged = [] {
        Bytes bytes = sampleOs9();
        // The damage is in notes, a file the import does not touch: the whole volume is validated
        // before the edit starts.
        bytes[kNotes * 256 + 8] = 0; // link count 0
        return bytes;
    };
    const QByteArray tooLarge(16777217, 'x');
    const QByteArray small("data");
    const QString typeOrSize = "Choose a supported file type and a file no larger than 16 MiB.";
    const QString rangeMessage =
        "Use owner user and group values from 0 to 255 and permission bits from 0 to 127. "
        "The directory type cannot be changed.";
    // All 4097 entries name the same file, yet the sentence expected is the one about the count,
    // so the count is checked before duplicates.
    QVariantList tooMany;
    for (int i = 0; i < 4097; ++i)
        tooMany.append("readme");

    // Several cases sit just past a limit: file types -1 and 4, user 256 and group -1 against 0 to
    // 255, permissions 128 against 127. The import over a directory has its replace flag set, to
    // show that the flag applies to files only. The rename from CMDS to cmds is refused because
    // the entry itself already answers to the new name once case is ignored.
    const std::vector<Refused> cases = {
        {"file type 4", os9,
         [&](auto& v, auto* e) { return Backend::importData(small, "x", "", v, 4, false, false, e); },
         typeOrSize},
        {"file type -1", decb,
         [&](auto& v, auto* e) { return Backend::importData(small, "X", "", v, -1, false, false, e); },
         typeOrSize},
        {"16 MiB and one byte", os9,
         [&](auto& v, auto* e) { return Backend::importData(tooLarge, "x", "", v, 0, false, false, e); },
         typeOrSize},
        {"larger than the disk", decb,
         [&](auto& v, auto* e) {
             // 68 granules of 2304 bytes are 156672, and this file has one byte more, which makes
             // it too large even for an empty disk.
             return Backend::importData(QByteArray(156673, 'x'), "BIG", "", v, 2, false, false, e);
         },
         "This file is larger than the disk's usable capacity."},
        {"import into a file", os9,
         [&](auto& v, auto* e) { return Backend::importData(small, "x", "notes", v, 0, false, false, e); },
         "The import destination is not a directory."},
        {"import over a directory even with replace", os9,
         [&](auto& v, auto* e) { return Backend::importData(small, "cmds", "", v, 0, false, true, e); },
         "A directory already has that name."},
        {"import over a file without replace", os9c4,
         [&](auto& v, auto* e) { return Backend::importData(small, "NOTES", "", v, 0, false, false, e); },
         "A file already has that name. Confirm replacement or use a different name."},
        {"import on a full volume", full,
         [&](auto& v, auto* e) { return Backend::importData(small, "x", "", v, 0, false, false, e); },
         "The OS-9 volume has no free complete allocation cluster."},
        {"import on a volume that does not validate", damaged,
         [&](auto& v, auto* e) { return Backend::importData(small, "x", "", v, 0, false, false, e); },
         "The OS-9 descriptor has invalid length or link count."},
        {"Disk BASIC name too long", decb,
         [&](auto& v, auto* e) {
             // Eleven characters would fill name and extension together, but without a dot they
             // all count as name, where eight are allowed.
             return Backend::importData(small, "TOOLONGNAME", "", v, 0, false, false, e);
         },
         "Use a Disk BASIC name of up to eight characters and a three-character extension."},
        {"folder on Disk BASIC", decb,
         [&](auto& v, auto* e) { return Backend::makeDirectory("DIR", "", v, e); },
         "Disk BASIC images do not support folders."},
        {"folder over an entry", os9c4,
         [&](auto& v, auto* e) { return Backend::makeDirectory("Sys", "", v, e); },
         "An entry already has that name."},
        {"folder inside a file", os9,
         [&](auto& v, auto* e) { return Backend::makeDirectory("x", "readme", v, e); },
         "The destination is not a directory."},
        {"rename by letter case only", os9,
         [&](auto& v, auto* e) { return Backend::renameEntry("CMDS", "cmds", v, e); },
         "An entry already has that name."},
        {"rename the root", os9c4, [&](auto& v, auto* e) { return Backend::renameEntry("", "x", v, e); },
         "Select a file or directory within the image."},
        {"rename a missing entry", decb,
         [&](auto& v, auto* e) { return Backend::renameEntry("GONE.BAS", "X.BAS", v, e); },
         "The selected image entry no longer exists."},
        {"delete a folder with contents", os9c4,
         [&](auto& v, auto* e) { return Backend::deleteEntry("SYS", true, v, e); },
         "Delete the folder's contents before deleting the folder."},
        {"delete with the wrong kind", os9,
         [&](auto& v, auto* e) { return Backend::deleteEntry("notes", true, v, e); },
         "The selected entry changed type. Refresh the directory."},
        {"move on Disk BASIC", decb,
         [&](auto& v, auto* e) { return Backend::moveFiles({"HELLO.BAS"}, "", v, e); },
         "Moving files between folders is available only for OS-9 images."},
        {"move nothing", os9, [&](auto& v, auto* e) { return Backend::moveFiles({}, "EMPTY", v, e); },
         "Select from one to 4096 regular files to move."},
        {"move 4097 paths", os9, [&](auto& v, auto* e) { return Backend::moveFiles(tooMany, "EMPTY", v, e); },
         "Select from one to 4096 regular files to move."},
        {"move into a file", os9,
         [&](auto& v, auto* e) { return Backend::moveFiles({"readme"}, "notes", v, e); },
         "Choose an OS-9 destination folder."},
        {"move a number", os9,
         [&](auto& v, auto* e) { return Backend::moveFiles({QVariant(5)}, "EMPTY", v, e); },
         "Select valid image paths to move."},
        {"move a folder", os9c4, [&](auto& v, auto* e) { return Backend::moveFiles({"SYS"}, "EMPTY", v, e); },
         "Move regular files only. Folders are destinations and cannot be moved."},
        {"move one file twice", os9,
         [&](auto& v, auto* e) {
             // The paths differ in case only and lead to one entry, so duplicates are recognised
             // by the file they name and not by their text.
             return Backend::moveFiles({"notes", "NOTES"}, "EMPTY", v, e);
         },
         "A file was selected more than once. Refresh the selection."},
        {"move two files of one name", os9,
         [&](auto& v, auto* e) {
             // Two different files from two folders, both named readme. EMPTY has no such entry
             // yet, so the clash arises within the selection itself.
             return Backend::moveFiles({"readme", "SYS/readme"}, "EMPTY", v, e);
         },
         "A destination name already exists or repeats within the selection. No files were moved; choose "
         "another folder."},
        {"move onto an existing name", os9c4,
         [&](auto& v, auto* e) { return Backend::moveFiles({"readme"}, "SYS", v, e); },
         "A destination name already exists or repeats within the selection. No files were moved; choose "
         "another folder."},
        {"metadata on Disk BASIC", decb,
         [&](auto& v, auto* e) { return Backend::setOS9MetadataForPath("HELLO.BAS", v, 1, 1, 1, e); },
         "Disk BASIC entries do not have OS-9 ownership or permission attributes."},
        {"owner user 256", os9,
         [&](auto& v, auto* e) { return Backend::setOS9MetadataForPath("notes", v, 256, 0, 0, e); },
         rangeMessage},
        {"owner group -1", os9c4,
         [&](auto& v, auto* e) { return Backend::setOS9MetadataForPath("notes", v, 0, -1, 0, e); },
         rangeMessage},
        {"permissions 128", os9,
         [&](auto& v, auto* e) { return Backend::setOS9MetadataForPath("CMDS", v, 0, 0, 128, e); },
         rangeMessage},
    };
    // Guards against an emptied table, with which the loop below would pass without checking
    // anything.
    ASSERT_GE(cases.size(), 10u);
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.what);
        const QUrl volume = write("volume.dsk", refused.volume());
        const QByteArray before = hash("volume.dsk");
        YarrowDiskImageEditorError error;
        EXPECT_FALSE(refused.edit(volume, &error));
        EXPECT_EQ(error.localizedDescription, refused.sentence);
        EXPECT_EQ(hash("volume.dsk"), before);
    }
}

// The protocol around every edit, with changes no real edit makes.
class Protocol : public EditTest {
  protected:
    // The change receives the validated starting image and writes to the file itself, in the place
    // of a library call. What editVolume finds wrong afterwards, or an exception from the change,
    // ends in the sentence returned here.
    QString failedEdit(const QUrl& volume, const std::function<void(const yarrow::Image&)>& change) {
        return failureOf([&] { yarrow::editVolume(volume, change); });
    }
};

TEST_F(Protocol, AChangeOfSizeIsUndone) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(failedEdit(volume,
                         [&](const yarrow::Image& image) {
                             Bytes longer(image.bytes.begin(), image.bytes.end());
                             longer.resize(longer.size() + 256);
                             folder.write("volume.dsk", longer);
                         }),
              "The filesystem operation changed the image size or protected supplementary tracks. "
              "The private working image has been restored.");
    EXPECT_EQ(hash("volume.dsk"), before);
}

TEST_F(Protocol, AChangeOfTheSupplementaryTracksIsUndone) {
    const QUrl volume = write("volume.dsk", sampleDecb(1));
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(failedEdit(volume,
                         [&](const yarrow::Image& image) {
                             Bytes changed(image.bytes.begin(), image.bytes.end());
                             // Byte 100 of the supplementary track. Size and filesystem stay
                             // valid, so only a comparison of the bytes from 161280 on can notice
                             // it.
                             changed[161280 + 100] ^= 1;
                             folder.write("volume.dsk", changed);
                         }),
              "The filesystem operation changed the image size or protected supplementary tracks. "
              "The private working image has been restored.");
    EXPECT_EQ(hash("volume.dsk"), before);
}

TEST_F(Protocol, AChangedVolumeThatNoLongerValidatesIsUndone) {
    const QUrl volume = write("volume.dsk", sampleDecb());
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(failedEdit(volume,
                         [&](const yarrow::Image& image) {
                             Bytes changed(image.bytes.begin(), image.bytes.end());
                             // The size is right and there are no supplementary tracks, so it is
                             // left to the validation after the change to refuse this. Twelve
                             // sectors exceed the nine of a 2304-byte granule.
                             changed[DecbBuilder::kGranuleTable] =
                                 0xC0 + 12; // more sectors than a granule holds
                             folder.write("volume.dsk", changed);
                         }),
              "The Disk BASIC allocation chain has an invalid terminator.");
    EXPECT_EQ(hash("volume.dsk"), before);
}

TEST_F(Protocol, AWriteBackThatFailsSaysSo) {
    const QUrl volume = write("volume.dsk", sampleOs9());
    EXPECT_EQ(failedEdit(volume,
                         [&](const yarrow::Image&) {
                             // Something else took the file's place: the write-back cannot rename over it.
                             std::filesystem::remove(folder.file("volume.dsk"));
                             // Renaming a file onto a directory fails, and this one has something
                             // in it, so it cannot be removed as an empty directory either.
                             std::filesystem::create_directories(folder.file("volume.dsk") + "/inside");
                             // This exception starts the write-back. As that fails too, its
                             // sentence replaces this one, because the caller has to know that the
                             // file no longer holds the starting volume.
                             yarrow::fail("The first failure.");
                         }),
              "A working-image operation failed and its private copy could not be restored. "
              "Close the editor and reopen the original image.");
}

// Edits made in memory hand back the volume's new bytes: they are validated before they are
// written, so bytes that are refused never reach the file, which keeps its bytes and its inode.
TEST_F(Protocol, BytesEditedInMemoryAreCheckedBeforeTheFileIsWritten) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        QString sentence;
    };
    // The first case is stopped by the comparison of sizes; the second has the right size and is
    // stopped by the validation.
    const std::vector<Case> cases = {
        {"a longer volume", [](Bytes& bytes) { bytes.resize(bytes.size() + 256); },
         "The filesystem operation changed the image size or protected supplementary tracks. "
         "The private working image has been restored."},
        {"a root descriptor outside the volume",
         [](Bytes& bytes) {
             // The root's sector number takes three bytes, so these make it 0xFFFFFF, or 16777215,
             // far beyond the sectors of the sample.
             bytes[8] = 0xFF; // the root descriptor's sector, in LSN0
             bytes[9] = 0xFF;
             bytes[10] = 0xFF;
         },
         "The OS-9 geometry is invalid or is not a supported raw 256-byte-sector image."},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        const QUrl volume = write("volume.dsk", sampleOs9(4));
        const QByteArray before = hash("volume.dsk");
        struct stat status {};
        ASSERT_EQ(::stat(folder.file("volume.dsk").c_str(), &status), 0);
        // The hash cannot tell a file that was never written from one written and then restored. A
        // write renames a new file into place, which would give the path another inode.
        const ino_t inodeBefore = status.st_ino;
        EXPECT_EQ(failureOf([&] {
                      yarrow::editVolumeInMemory(volume, [&](yarrow::Image& image) {
                          Bytes bytes(image.bytes.begin(), image.bytes.end());
                          refused.change(bytes);
                          // Handing back bytes is the request to write them; size and validity are
                          // checked after this return and before the file is replaced.
                          return std::optional<Bytes>(std::move(bytes));
                      });
                  }),
                  refused.sentence);
        EXPECT_EQ(hash("volume.dsk"), before);
        ASSERT_EQ(::stat(folder.file("volume.dsk").c_str(), &status), 0);
        EXPECT_EQ(status.st_ino, inodeBefore) << "the file was written";
    }
}

// A change in memory that fails before it hands back bytes has written nothing, even when it
// took the bytes it started from.
TEST_F(Protocol, AChangeInMemoryThatFailsLeavesTheFileUnwritten) {
    const QUrl volume = write("volume.dsk", sampleOs9(4));
    const QByteArray before = hash("volume.dsk");
    EXPECT_EQ(failureOf([&] {
                  // The return type has to be spelled out: the body ends in an exception and has
                  // no return statement to deduce it from.
                  yarrow::editVolumeInMemory(volume, [&](yarrow::Image& image) -> std::optional<Bytes> {
                      // The image is left without its starting bytes, so an undo that relied on
                      // them could not work. None is needed, as the file has not been touched.
                      yarrow::VolumeBytes taken = std::move(image.bytes);
                      yarrow::fail("The change failed.");
                  });
              }),
              "The change failed.");
    EXPECT_EQ(hash("volume.dsk"), before);
}

// An edit starts from a private mapping of the file only on a volume every edit changes in memory;
// one the library may write in place is held in memory, so a failed change is undone from the
// bytes the edit started from, not from a mapping that shows the library's writes.
TEST_F(Protocol, OnlyVolumesEditedInMemoryAreMappedAndAFailedLibraryChangeIsUndone) {
    const struct {
        const char* what;
        Bytes bytes;
        // Whether the edit is expected to begin from a mapping. It is false for Disk BASIC as
        // well, since the library may write those volumes in place.
        bool mapped;
    } cases[] = {
        {"OS-9, one-sector clusters", sampleOs9(1), false},
        {"OS-9, four-sector clusters", sampleOs9(4), true},
        {"Disk BASIC", sampleDecb(), false},
    };
    for (const auto& sample : cases) {
        SCOPED_TRACE(sample.what);
        const QUrl volume = write("volume.dsk", sample.bytes);
        const QByteArray before = hash("volume.dsk");
        bool mapped = false;
        EXPECT_EQ(failureOf([&] {
                      yarrow::editVolumeInMemory(volume, [&](yarrow::Image& image) -> std::optional<Bytes> {
                          mapped = image.bytes.mapped();
                          // A mapped file is left alone, as its edits do not write in place. The
                          // complement of byte 300 differs from the original whatever that is, so
                          // the file really changes. The temporary stream closes at the end of the
                          // statement, which puts the byte into the file before the failure below.
                          if (!mapped) // as the library writes: in place
                              std::fstream(folder.file("volume.dsk"),
                                           std::ios::in | std::ios::out | std::ios::binary)
                                  .seekp(300)
                                  .put(char(~sample.bytes[300]));
                          yarrow::fail("The change failed.");
                      });
                  }),
                  "The change failed.");
        EXPECT_EQ(mapped, sample.mapped);
        // For the volumes held in memory an equal hash means that the byte was put back; for the
        // mapped one it means that nothing was written.
        EXPECT_EQ(hash("volume.dsk"), before);
    }
}

// An edit starts from the check kept for the unchanged file and keeps its own check for the next
// listing: the listing after it shows the change.
TEST_F(Protocol, AnEditInMemoryStartsFromTheKeptCheckAndKeepsItsOwn) {
    const QUrl volume = write("volume.dsk", sampleOs9(4));
    // With the time at its maximum the file counts as old enough for its check to be kept, without
    // the test having to wait.
    yarrow::ValidationCache::setClock([] { return std::numeric_limits<int64_t>::max(); }); // all settled
    ASSERT_TRUE(yarrow::ValidationCache::volume(volume));                                  // kept
    succeed([&](auto* e) { return Backend::renameEntry("notes", "LETTERS", volume, e); });
    // If the check from before the rename were still in use, the listing would show notes and lack
    // LETTERS.
    EXPECT_EQ(entryNamed(volume, "", "LETTERS")["name"].toString(), "LETTERS");
    EXPECT_TRUE(entryNamed(volume, "", "notes").isEmpty());
    // The clock is set for the whole process, so the replacement has to go before other tests run.
    yarrow::ValidationCache::setClock({});
    // With nothing kept, the next listing has to read the file, which shows that the new name is
    // on disk and not just in the cache.
    yarrow::ValidationCache::clear();
    EXPECT_EQ(entryNamed(volume, "", "LETTERS")["name"].toString(), "LETTERS");
}

} // namespace
