// Creating, deleting and renaming OS-9 directory entries.
#include "Os9TestSupport.h"
#include "disk/include/cocofields.h"
#include "disk/include/cocopath.h"

#include <cstring>
#include <set>

using namespace cocodisk;
using namespace diskfixtures;

namespace {

// The terminating zero is left out, so text("1") is one byte and compares equal to what readWhole
// returns.
Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

} // namespace

// Adds two views of the volume for checking an edit: the directory as the OS-9 layer lists it, and
// the allocation map as raw image bytes. Each call reads the image afresh, so results taken before
// and after an edit can be compared.
class Os9EditTest : public Os9VolumeTest {
  protected:
    // The names in a directory, in entry order (free entries as "-").
    std::vector<std::string> entries(const std::string& inside) {
        std::vector<std::string> names;
        Os9Path* path = nullptr;
        // The ASSERT macros need a function returning void, so a failed open is recorded here and
        // the null check below returns an empty list.
        EXPECT_EQ(_os9_open(&path, name(inside).c_str(), 0x81), 0) << inside;
        if (!path)
            return names;
        unsigned char entry[32];
        // Any nonzero result ends the list, the end-of-directory code included.
        while (_os9_readdir(path, entry) == 0)
            names.push_back(entry[0] ? OS9StringToCString(entry, 29) : "-");
        _os9_close(path);
        return names;
    }
    Bytes bitmap() {
        Bytes all = image();
        // The map starts at LSN 1, which is byte 256 of the image.
        return Bytes(all.begin() + 256, all.begin() + 256 + built_.bitmapBytes);
    }
};

TEST_F(Os9EditTest, CreateRefusesCaseVariantsOnlyWhenAskedNotToReplace) {
    makeVolume();
    ASSERT_EQ(createFile("Readme", text("first")), 0);
    Os9Path* path = nullptr;
    // The lookup ignores case, so "README" clashes with "Readme". The refusal must leave both the
    // path pointer and the old contents untouched.
    EXPECT_EQ(_os9_create(&path, name("README").c_str(), kOs9Write | kOs9NoReplace, 0x0B), 218);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(readWhole("readme"), text("first"));

    // Without bit 8 the existing file is deleted first; its slot is reused.
    ASSERT_EQ(createFile("README", text("second")), 0);
    EXPECT_EQ(entries(""), (std::vector<std::string>{"..", ".", "README"}));
    EXPECT_EQ(readWhole("Readme"), text("second"));

    EXPECT_EQ(createFile("bad/name", {}), 216); // "bad" does not exist
    EXPECT_EQ(createFile("a:b", {}), 215);
    // The name field holds 29 bytes, so 30 characters are refused. A name of exactly 29 fills the
    // field with no zero byte after it, and must still be found.
    EXPECT_EQ(createFile(std::string(30, 'x'), {}), 215);
    EXPECT_EQ(createFile(std::string(29, 'x'), text("long")), 0);
    EXPECT_EQ(readWhole(std::string(29, 'X')), text("long"));
}

TEST_F(Os9EditTest, DeletedSlotsAreReusedBeforeTheDirectoryGrows) {
    makeVolume();
    ASSERT_EQ(createFile("one", text("1")), 0);
    ASSERT_EQ(createFile("two", text("2")), 0);
    ASSERT_EQ(_os9_delete(name("one").c_str()), 0);
    // Deleting frees the slot without moving later entries: "two" stays fourth, and "three" then
    // takes the third place.
    EXPECT_EQ(entries(""), (std::vector<std::string>{"..", ".", "-", "two"}));
    ASSERT_EQ(createFile("three", text("3")), 0);
    EXPECT_EQ(entries(""), (std::vector<std::string>{"..", ".", "three", "two"}));
    EXPECT_EQ(_os9_delete(name("one").c_str()), 216);
    // The two entries that link a directory to itself and its parent cannot be deleted.
    EXPECT_EQ(_os9_delete(name(".").c_str()), 187);
    EXPECT_EQ(_os9_delete(name("..").c_str()), 187);
}

TEST_F(Os9EditTest, MakeDirectoryAndNestedFiles) {
    makeVolume();
    ASSERT_EQ(_os9_makdir(name("CMDS").c_str()), 0);
    EXPECT_EQ(_os9_makdir(name("cmds").c_str()), 218);
    ASSERT_EQ(createFile("CMDS/shell", text("module")), 0);
    EXPECT_EQ(entries("CMDS"), (std::vector<std::string>{"..", ".", "shell"}));
    EXPECT_EQ(readWhole("cmds/SHELL"), text("module"));

    Os9Path* path = nullptr;
    ASSERT_EQ(_os9_open(&path, name("CMDS").c_str(), 0x81), 0);
    unsigned char fd[256];
    ASSERT_EQ(_os9_gs_fd(path, sizeof fd, fd), 0);
    // The directory bit 0x80 is set, with every other bit except 0x40.
    EXPECT_EQ(fd[0], 0xBF);
    // Three entries of 32 bytes: "..", "." and "shell".
    EXPECT_EQ(int4(fd + 9), 96u);
    unsigned char entry[32];
    ASSERT_EQ(_os9_readdir(path, entry), 0);
    EXPECT_EQ(int3(entry + 29), built_.rootDescriptor); // ".." names the parent
    ASSERT_EQ(_os9_readdir(path, entry), 0);
    EXPECT_EQ(int3(entry + 29), path->descriptorLsn); // "." names itself
    _os9_close(path);

    // Plain delete refuses this directory; whole trees go through _os9_delete_directory, tested
    // below.
    EXPECT_EQ(_os9_delete(name("CMDS").c_str()), 192);
    // "shell" is a file, so no path can lead through it.
    EXPECT_EQ(_os9_open(&path, name("CMDS/shell/x").c_str(), kOs9Read), 216);
}

TEST_F(Os9EditTest, RenameRules) {
    makeVolume();
    ASSERT_EQ(createFile("alpha", text("a")), 0);
    ASSERT_EQ(createFile("beta", text("b")), 0);
    // "BETA" clashes with "beta" because the comparison ignores case.
    EXPECT_EQ(_os9_rename(name("alpha").c_str(), "BETA"), 218);
    EXPECT_EQ(_os9_rename(name("alpha").c_str(), "..x"), 187);
    EXPECT_EQ(_os9_rename(name("alpha").c_str(), "."), 187);
    EXPECT_EQ(_os9_rename(name("alpha").c_str(), "a/b"), 215);
    EXPECT_EQ(_os9_rename(name(".").c_str(), "x"), 187);
    EXPECT_EQ(_os9_rename(name("gamma").c_str(), "delta"), 216);

    // The clash check must not count the entry being renamed, or a change of case alone would be
    // refused.
    ASSERT_EQ(_os9_rename(name("alpha").c_str(), "ALPHA"), 0); // its own name in other case
    ASSERT_EQ(_os9_rename(name("ALPHA").c_str(), "gamma"), 0);
    // Renaming edits the entry in place, so "gamma" keeps the slot that "alpha" had.
    EXPECT_EQ(entries(""), (std::vector<std::string>{"..", ".", "gamma", "beta"}));
    EXPECT_EQ(readWhole("gamma"), text("a"));

    // A shorter name ends with a zero byte; later bytes of the field are left as they were.
    unsigned char last[32];
    ASSERT_EQ(_os9_rename_ex(name("gamma").c_str(), "g", last), 0);
    // LSN 3 holds the root directory's data. The third entry starts at byte 2 * 32 = 64, and its
    // last name character carries the high bit. The 'm' at byte 66 is left from "gamma".
    Bytes dir = sector(3);
    EXPECT_EQ(dir[64], 'g' | 0x80);
    EXPECT_EQ(dir[65], 0);
    EXPECT_EQ(dir[66], 'm');
    EXPECT_EQ(OS9StringToCString(last, 29), "gamma"); // the entry as it was read
}

TEST_F(Os9EditTest, DeletingOneOfTwoLinksKeepsTheClusters) {
    makeVolume();
    ASSERT_EQ(createFile("file", text("shared data")), 0); // descriptor at LSN 4
    // A second entry names the same descriptor, whose link count becomes 2.
    Os9Path* disk = nullptr;
    ASSERT_EQ(_os9_open(&disk, name("@").c_str(), kOs9Write), 0);
    // The high bit on 'k' ends the name; the remaining bytes start as zero, and the descriptor's
    // LSN goes into the last three.
    unsigned char link[32] = {'l', 'i', 'n', 'k' | 0x80};
    _int3(4, link + 29);
    // Byte 96 is the fourth slot, 3 * 32, just after "..", "." and "file".
    ASSERT_EQ(_os9_lsn_put(disk, 3, 96, link, 32), 0);
    unsigned char root[256];
    ASSERT_EQ(_os9_lsn_get(disk, built_.rootDescriptor, 0, root, 256), 0);
    // The directory's size must grow from 96 to 128 bytes, or the new entry would lie past its end
    // and not be found.
    _int4(128, root + 9);
    ASSERT_EQ(_os9_lsn_put(disk, built_.rootDescriptor, 0, root, 256), 0);
    unsigned char count = 2;
    // Byte 8 of a descriptor is its link count. Left at 1, deleting "file" would free clusters
    // that "link" still uses.
    ASSERT_EQ(_os9_lsn_put(disk, 4, 8, &count, 1), 0);
    ASSERT_EQ(_os9_close(disk), 0);

    const Bytes before = bitmap();
    ASSERT_EQ(_os9_delete(name("file").c_str()), 0);
    // With two links, a delete only removes the entry and lowers the count to 1.
    EXPECT_EQ(bitmap(), before);
    EXPECT_EQ(sector(4)[8], 1);
    EXPECT_EQ(readWhole("link"), text("shared data"));

    ASSERT_EQ(_os9_delete(name("link").c_str()), 0);
    // LSN 0-3 give 0xF0. While the file existed, its descriptor at LSN 4 and its single data
    // sector at LSN 5 made this byte 0xFC.
    EXPECT_EQ(image()[256], 0xF0); // descriptor and data clusters are free again
}

TEST_F(Os9EditTest, DeletingATwoLevelTreeRestoresTheBitmap) {
    makeVolume();
    ASSERT_EQ(createFile("keep", text("keep")), 0);
    // Taken after "keep" is written, so the map must return to this state and not to that of an
    // empty volume.
    const Bytes before = bitmap();
    ASSERT_EQ(_os9_makdir(name("top").c_str()), 0);
    ASSERT_EQ(createFile("top/f1", Bytes(700, 1)), 0);
    ASSERT_EQ(_os9_makdir(name("top/sub").c_str()), 0);
    ASSERT_EQ(createFile("top/sub/f2", Bytes(3000, 2)), 0);
    ASSERT_EQ(createFile("top/sub/f3", {}), 0);
    // Proves that the tree took clusters; otherwise the comparison after the deletion could pass
    // without anything having been freed.
    ASSERT_NE(bitmap(), before);

    ASSERT_EQ(_os9_delete_directory(name("top").c_str()), 0);
    EXPECT_EQ(bitmap(), before);
    // The root keeps the slot of "top" as a free entry and does not shrink.
    EXPECT_EQ(entries(""), (std::vector<std::string>{"..", ".", "keep", "-"}));
    EXPECT_EQ(readWhole("keep"), text("keep"));
    Os9Path* path = nullptr;
    EXPECT_EQ(_os9_open(&path, name("top").c_str(), 0x81), 216);
}

TEST_F(Os9EditTest, TreeDeletionIsDepthLimited) {
    makeVolume();
    std::string inside = "d";
    ASSERT_EQ(_os9_makdir(name(inside).c_str()), 0);
    for (int level = 1; level < 34; ++level) { // 34 nested directories: 33 below "d"
        inside += "/d";
        ASSERT_EQ(_os9_makdir(name(inside).c_str()), 0) << level;
    }
    // One directory too many: the tree of 34 levels is refused, while the 33 levels starting at
    // "d/d" are accepted below.
    EXPECT_EQ(_os9_delete_directory(name("d").c_str()), 249);

    // 33 levels (32 below the one named) are deleted whole.
    const std::string second = "d/d";
    EXPECT_EQ(_os9_delete_directory(name(second).c_str()), 0);
    // Only the outer "d" is left, with the slot of its deleted child free.
    EXPECT_EQ(entries("d"), (std::vector<std::string>{"..", ".", "-"}));
}
